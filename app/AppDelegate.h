#pragma once

#include "CleanupTask.h"
#include "DiskSpace.h"
#include "Level.h"
#include "platform/Clock.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Alert;
class CleanupWindowController;
class LoginItem;
class Notifier;
class WakeWatcher;
namespace Settings {
struct SaveFailure;
}

// What the delegate is given instead of reaching for globals; tests hand in their own.
struct AppServices {
    Clock* clock = nullptr;
    Notifier* notifier = nullptr;
    LoginItem* loginItem = nullptr;
    std::function<std::optional<Capacity>()> probe = [] { return diskSpace(); };
    // The mount point the probe reads, named in the menu when it is not "/"; empty: not named.
    std::function<QString()> volume = [] { return watchedVolume(); };
    // The cleanup window's catalogue; empty: the account's own (makeCleanupTasks).
    std::function<std::vector<CleanupTask>()> catalogue;
};

// The one long-lived object of the tray application: launch, menu, storage check, warnings,
// menu commands and the threshold dialog. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Read by tests and by the demonstration hook.
    QSystemTrayIcon* trayIcon() const { return statusItem.get(); }
    QTimer* checkTimer() const { return timer.get(); }
    QMenu* menu() const { return menu_.get(); }
    Level level() const { return lastLevel; }
    QDateTime lastNotifiedAt() const { return lastNotified; }
    CleanupWindowController* cleanupController() const { return cleanupWindow.get(); }
    QAction* infoAction() const { return infoItem; }
    QAction* purgeableAction() const { return purgeableItem; }
    QAction* thresholdAction() const { return thresholdItem; }
    QAction* loginAction() const { return loginItem; }
    QAction* showValueAction() const { return showValueItem; }
    QMenu* intervalSubmenu() const { return intervalMenu; }

public slots:
    void applicationDidFinishLaunching();
    void checkNow();
    void toggleLogin();
    void toggleShowValue();
    void setInterval(QAction* item);
    void openCleanup();
    void openStorageSettings();
    void editThresholds();
    void reopen(); // a later launch asked this instance to show itself

private:
    friend struct AppDelegateTestAccess; // tests reach the private steps and state through it

    QMenu* buildMenu();
    void updateMenuStates();
    void scheduleTimer();
    void notify(Level level, double freeGB);
    void showFallbackAlert(Level level, const QString& title, const QString& body);
    void runStatusDemo();
    void listenToNotifications(); // connects the notifier's clicks to openCleanup
    void watchForMissingTray();   // tells the user once when the desktop has no tray
    void tellMissingTray();
    // Tells of a failed save, once per file and reason.
    void reportSaveFailure(const Settings::SaveFailure& failure);

    AppServices services_;

    // Changing state.
    std::unique_ptr<QSystemTrayIcon> statusItem;
    std::unique_ptr<QTimer> timer;
    Level lastLevel = Level::ok;
    QDateTime lastNotified = distantPast();
    const double reminderInterval = 14400.0;
    std::unique_ptr<CleanupWindowController> cleanupWindow;
    Alert* warningAlert_ = nullptr; // the fallback alert of a warning while it is open

    // Fixed menu objects, made with the delegate.
    QAction* infoItem;
    QAction* purgeableItem;
    QAction* thresholdItem;
    QAction* loginItem;
    QAction* showValueItem;
    QMenu* intervalMenu;
    std::unique_ptr<QMenu> menu_;
    WakeWatcher* wakeWatcher_ = nullptr; // child of the delegate, made at launch
    QSet<QString> reportedSaveFailures_; // file and errno of each failed save shown this session
};
