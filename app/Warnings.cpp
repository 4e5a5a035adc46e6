#include "AppDelegate.h"

void AppDelegate::notify(Level, double) {}
void AppDelegate::showFallbackAlert(Level, const QString&, const QString&) {}
void AppDelegate::listenToNotifications() {}
