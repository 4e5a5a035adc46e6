#pragma once

#include "AppDelegate.h"

// Reaches the delegate's private steps and state, which the tray, the timer and the launch
// sequence otherwise drive.
struct AppDelegateTestAccess {
    static void scheduleTimer(AppDelegate& delegate) { delegate.scheduleTimer(); }
    static void notify(AppDelegate& delegate, Level level, double freeGB) { delegate.notify(level, freeGB); }
    static void listenToNotifications(AppDelegate& delegate) { delegate.listenToNotifications(); }
    static void tellMissingTray(AppDelegate& delegate) { delegate.tellMissingTray(); }
    static void setLastLevel(AppDelegate& delegate, Level level) { delegate.lastLevel = level; }
    // The tray item as launch makes it, for tests that do not run the launch sequence.
    static QSystemTrayIcon& makeStatusItem(AppDelegate& delegate) {
        if (!delegate.statusItem)
            delegate.statusItem = std::make_unique<QSystemTrayIcon>();
        return *delegate.statusItem;
    }
};
