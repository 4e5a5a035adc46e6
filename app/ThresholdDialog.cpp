/*
 * Defines editThresholds with an empty body, so calling it changes nothing.
 */
#include "AppDelegate.h"

void AppDelegate::editThresholds() {}
