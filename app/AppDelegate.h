// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupOpener.h"
#include "CleanupTask.h"
#include "DiskSpace.h"
#include "ForecastKeeper.h"
#include "GrowthKeeper.h"
#include "HistoryWindowOpener.h"
#include "LoginSetup.h"
#include "MissingTrayNotice.h"
#include "Preferences.h"
#include "SaveFailureAlert.h"
#include "StorageMonitor.h"
#include "ThresholdEditor.h"
#include "TrayView.h"
#include "VolumeProbe.h"
#include "WarningPresenter.h"
#include "platform/ActivationToken.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class LoginItem;
class Notifier;

// What the delegate is given instead of reaching for globals; tests hand in their own.
struct AppServices {
    Clock* clock = nullptr;
    Notifier* notifier = nullptr;
    LoginItem* loginItem = nullptr;
    // The preference store; null: one of the delegate's own on the user's file.
    Preferences* preferences = nullptr;
    // The volume's figures and the Trash on it as its purgeable space, read on a worker; the
    // figures alone serve the cleanup window too.
    VolumeProbe probe = watchedVolumeProbe();
    // The mount point the probe reads, named in the menu when it is not "/"; empty: not named.
    std::function<QString()> volume = [] { return watchedVolume(); };
    // The cleanup window's catalogue; empty: the account's own (makeCleanupTasks).
    std::function<std::vector<CleanupTask>()> catalogue;
    // The history file; empty: the user's own (historyFilePath()).
    QString historyPath;
    // The snapshots of folder sizes; empty: the user's own (folderSnapshotsPath()).
    QString folderSnapshotsPath;
    // What measures the folders for a snapshot; empty: the home folder's (homeFolderMeasure()).
    FolderMeasure measureFolders;
    // Shows a window in front with the focus, spending the activation token it is handed.
    FrontBringer bringToFront = bringWindowToFront;
};

// Makes the objects of the tray application and wires them together; the launch sequence is
// its one step of its own. Main thread only.
//
//   Preferences --changed--> TrayView (rows, icon), StorageMonitor (timer, thresholds)
//   StorageMonitor --checked--> TrayView, ForecastKeeper;  --warningDue--> WarningPresenter
//   StorageMonitor --purgeableRead--> TrayView (the purgeable row)
//   ForecastKeeper --forecastChanged--> TrayView, HistoryWindowOpener;  --earlyWarningDue--> WarningPresenter
//   StorageMonitor --checked / warningDue--> GrowthKeeper <--earlyWarningDue-- ForecastKeeper
//   GrowthKeeper --growthChanged--> WarningPresenter, HistoryWindowOpener;  cleanupRequested --> GrowthKeeper::cancel
//   TrayView --historyRequested--> HistoryWindowOpener
//   TrayView / WarningPresenter --cleanupRequested--> CleanupOpener --finished--> ForecastKeeper, StorageMonitor
//   Preferences --saveFailed--> SaveFailureAlert
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    Preferences& preferences() { return preferences_; }
    StorageMonitor& monitor() { return monitor_; }
    TrayView& tray() { return tray_; }
    WarningPresenter& warnings() { return warnings_; }
    CleanupOpener& cleanup() { return cleanup_; }
    LoginSetup& login() { return login_; }
    ThresholdEditor& thresholds() { return thresholds_; }
    MissingTrayNotice& missingTray() { return missingTray_; }
    ForecastKeeper& forecast() { return forecast_; }
    HistoryWindowOpener& historyWindow() { return historyWindow_; }
    GrowthKeeper& growth() { return growth_; }

public slots:
    // Once the event loop runs: the tray item, the first check, the first-launch setup, the demo
    // the preferences ask for (DemoModes.h).
    void start();
    // A later launch asked this instance to show itself; `activationToken` came with it (or is
    // empty) and goes to the window that comes to the front: an open dialog or alert, else the
    // open cleanup window; with neither, the tray menu opens.
    void reopen(const QString& activationToken = QString());

private:
    std::unique_ptr<Preferences> ownPreferences_;
    Preferences& preferences_;
    SaveFailureAlert saveFailures_;
    StorageMonitor monitor_;
    TrayView tray_;
    WarningPresenter warnings_;
    CleanupOpener cleanup_;
    LoginSetup login_;
    ThresholdEditor thresholds_;
    MissingTrayNotice missingTray_;
    ForecastKeeper forecast_;
    GrowthKeeper growth_;
    HistoryWindowOpener historyWindow_;
    FrontBringer bringToFront_;
};
