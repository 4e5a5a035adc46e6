#include "AppDelegate.h"

#include "CleanupWindowController.h"

void AppDelegate::openCleanup() {}
