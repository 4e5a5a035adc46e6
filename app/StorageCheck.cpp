#include "AppDelegate.h"

void AppDelegate::checkNow() {}
void AppDelegate::scheduleTimer() {}
