#include "AppDelegate.h"

void AppDelegate::toggleLogin() {}
void AppDelegate::toggleShowValue() {}
void AppDelegate::setInterval(QAction*) {}
void AppDelegate::openStorageSettings() {}
