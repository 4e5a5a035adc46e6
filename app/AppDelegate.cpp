// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppDelegate.h"

#include "DemoModes.h"
#include "ManageStorage.h"

#include <QApplication>

namespace {

// Builds the application's objects as members, connects their signals in the constructor and
// launches them in a separate step. A reading from the monitor fans out to the tray, the growth
// keeper and the forecast, whose own signals lead on to warnings and the history window. Every
// object that takes preferences shares one store, either handed in or owned by the delegate. The
// wiring is complete before the launch step starts the monitor, so the first check finds its
// receivers connected.
Preferences* ownPreferencesUnlessGiven(const AppServices& services) {
    return services.preferences ? nullptr : new Preferences;
}

} // namespace

// Members initialise in the header's order, not this list's: the owned store must precede the
// reference bound to it, and the forecast and growth keepers must precede the history window that
// takes them.
AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), ownPreferences_(ownPreferencesUnlessGiven(services)),
      preferences_(services.preferences ? *services.preferences : *ownPreferences_),
      monitor_(preferences_, services.clock, services.probe, services.volume), tray_(preferences_),
      warnings_(preferences_, services.notifier),
      cleanup_(services.catalogue, services.probe.capacity, services.bringToFront),
      login_(preferences_, services.loginItem), thresholds_(preferences_), missingTray_(services.notifier),
      forecast_(preferences_, services.historyPath),
      growth_(services.folderSnapshotsPath, std::move(services.measureFolders)), historyWindow_(forecast_, &growth_),
      bringToFront_(services.bringToFront) {
    connect(&preferences_, &Preferences::saveFailed, &saveFailures_, &SaveFailureAlert::report);
    connect(&preferences_, &Preferences::stored, &saveFailures_, &SaveFailureAlert::allSaved);

    connect(&monitor_, &StorageMonitor::checked, &tray_, &TrayView::showStatus);
    // The growth keeper first: an early warning of this check finds the check already known.
    connect(&monitor_, &StorageMonitor::checked, &growth_, &GrowthKeeper::checked);
    connect(&monitor_, &StorageMonitor::purgeableRead, &tray_, &TrayView::showPurgeable);
    connect(&monitor_, &StorageMonitor::checked, &forecast_, &ForecastKeeper::record);
    connect(&forecast_, &ForecastKeeper::forecastChanged, &tray_, &TrayView::setForecastText);
    connect(&forecast_, &ForecastKeeper::forecastChanged, &historyWindow_, &HistoryWindowOpener::refresh);
    connect(&forecast_, &ForecastKeeper::earlyWarningDue, &warnings_, &WarningPresenter::presentEarlyWarning);
    connect(&tray_, &TrayView::historyRequested, &historyWindow_, &HistoryWindowOpener::open);
    // Slots on one signal run in connection order when called directly: the warning is presented
    // first, then the growth keeper hears of it and can supply its result through setGrowth.
    connect(&monitor_, &StorageMonitor::warningDue, &warnings_, &WarningPresenter::present);
    connect(&monitor_, &StorageMonitor::warningDue, &growth_, &GrowthKeeper::warningDue);
    connect(&forecast_, &ForecastKeeper::earlyWarningDue, &growth_, &GrowthKeeper::earlyWarningDue);
    connect(&growth_, &GrowthKeeper::growthChanged, &warnings_, &WarningPresenter::setGrowth);
    connect(&growth_, &GrowthKeeper::growthChanged, &historyWindow_, &HistoryWindowOpener::refreshGrowth);
    // A cleanup measures and removes in the same folders: the snapshot waits for the next fall.
    connect(&tray_, &TrayView::cleanupRequested, &growth_, &GrowthKeeper::cancel);
    // Connected ahead of the cleanup opener's slot, so the snapshot is cancelled before a new
    // cleanup window starts measuring in its constructor.
    connect(&warnings_, &WarningPresenter::cleanupRequested, &growth_, &GrowthKeeper::cancel);

    connect(&tray_, &TrayView::checkRequested, &monitor_, &StorageMonitor::checkNow);
    connect(&tray_, &TrayView::cleanupRequested, &cleanup_, &CleanupOpener::open);
    connect(&tray_, &TrayView::thresholdsRequested, &thresholds_, &ThresholdEditor::edit);
    connect(&tray_, &TrayView::loginToggleRequested, &login_, &LoginSetup::toggle);
    connect(&tray_, &TrayView::manageStorageRequested, this, [] { manageStorage(); });
    // qApp is read here, so the application object must exist before the delegate is built.
    connect(&tray_, &TrayView::quitRequested, qApp, &QCoreApplication::quit);
    connect(&warnings_, &WarningPresenter::cleanupRequested, &cleanup_, &CleanupOpener::open);
    // The keeper first: the check that the monitor makes at once is the one to mark.
    connect(&cleanup_, &CleanupOpener::finished, &forecast_, &ForecastKeeper::cleanupFinished);
    connect(&cleanup_, &CleanupOpener::finished, &monitor_, &StorageMonitor::cleanupFinished);
    connect(&login_, &LoginSetup::enabledChanged, &tray_, &TrayView::setLoginTicked);
}

// Members go in reverse order, so an owned store outlives everything holding a reference to it; a
// store handed in is left to its owner.
AppDelegate::~AppDelegate() = default;

void AppDelegate::start() {
    tray_.show();
    missingTray_.watch();
    monitor_.start();
    login_.setUpAtFirstLaunch();
    // Read after the first-launch setup, so the tick shows the setup's outcome without relying on
    // enabledChanged.
    tray_.setLoginTicked(login_.isEnabled());
    saveFailures_.showFromNowOn();
    startDemo(preferences_.demo(), tray_, thresholds_);
}

// A cleanup window closed during a run is hidden, so it counts as not showing: the menu opens and
// the token goes unused.
void AppDelegate::reopen(const QString& activationToken) {
    // A dialog or alert that waits for an answer comes first: everything else waits for it.
    if (QWidget* modal = QApplication::activeModalWidget())
        bringToFront_(modal, activationToken);
    else if (cleanup_.isShowing())
        cleanup_.open(activationToken);
    else
        tray_.showMenu();
}
