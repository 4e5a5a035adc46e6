#include "CleanupWindowController.h"
