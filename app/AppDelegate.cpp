#include "AppDelegate.h"

#include "CleanupWindowController.h"
#include "Format.h"
#include "MenuNumber.h"
#include "Settings.h"
#include "Text.h"
#include "platform/LoginItem.h"
#include "platform/WakeWatcher.h"
#include "ui/AppIcon.h"
#include "ui/MenuShortcuts.h"
#include "ui/TrayIcon.h"
#include "ui/TrayMenu.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>

#include <cstdio>

namespace {

const double kIntervals[] = {1.0, 5.0, 15.0, 30.0, 60.0};

// Opens `menu` where a click on the tray icon would: at the icon when its place is known,
// otherwise at the pointer.
void popUpAtIcon(QMenu* menu, const QSystemTrayIcon* icon) {
    const QRect frame = icon->geometry();
    menu->popup(frame.isEmpty() ? QCursor::pos() : frame.center());
}

// Opens `menu` at the icon once the tray has given the icon its place. A tray embeds a new icon a
// moment after it is shown, so a request made during start-up waits for that, up to two seconds;
// a tray host that draws the icon itself never tells its place, and then nothing opens.
void popUpWhenPlaced(const QPointer<QMenu>& menu, const QPointer<QSystemTrayIcon>& icon, int triesLeft) {
    if (!menu || !icon)
        return;
    if (!icon->geometry().isEmpty())
        popUpAtIcon(menu, icon);
    else if (triesLeft > 0 && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(100, menu, [menu, icon, triesLeft] { popUpWhenPlaced(menu, icon, triesLeft - 1); });
}

} // namespace

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), infoItem(new QAction(this)), purgeableItem(new QAction(this)),
      thresholdItem(new QAction(this)), loginItem(new QAction(L("Bei Anmeldung starten"), this)),
      showValueItem(new QAction(L("Freien Speicher in der Menüleiste zeigen"), this)), intervalMenu(new QMenu) {
    loginItem->setCheckable(true);
    showValueItem->setCheckable(true);
}

AppDelegate::~AppDelegate() {
    statusItem.reset();
    menu_.reset();
    delete intervalMenu;
}

void AppDelegate::applicationDidFinishLaunching() {
    Settings::registerDefaults();
    // Clicks on our notifications come back through the notifier; Linux asks no permission.
    listenToNotifications();

    // A tray item cannot be shown without an image: the application icon stands until a check
    // has figures to show.
    statusItem = std::make_unique<QSystemTrayIcon>(appIcon());
    statusItem->show();
    menu_.reset(buildMenu());
    acceptShortcutsWhileOpen(menu_.get());
    statusItem->setContextMenu(menu_.get());
    // The icon has no action of its own: a primary click opens the menu as well.
    connect(statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { showTrayMenu(menu_.get(), reason); });

    watchForMissingTray();

    wakeWatcher_ = new WakeWatcher(this);
    connect(wakeWatcher_, &WakeWatcher::woke, this, &AppDelegate::checkNow);
    scheduleTimer();
    checkNow();

    // The flag goes first, so that a failed registration is never tried again. Where the flag
    // cannot be read or kept, registering would override the user's choice at every launch.
    if (Settings::readable() && !Settings::boolForKey(QStringLiteral("didSetupLogin"))) {
        if (const Settings::SaveResult failure = Settings::setBool(QStringLiteral("didSetupLogin"), true))
            QTimer::singleShot(0, this, [this, failure = *failure] { reportSaveFailure(failure); });
        else if (services_.loginItem)
            services_.loginItem->registerItem(nullptr);
    }
    loginItem->setChecked(services_.loginItem && services_.loginItem->status() == LoginItem::Status::enabled);

    const QString demo = Settings::stringForKey(QStringLiteral("demo"));
    if (demo == QLatin1String("menu"))
        QTimer::singleShot(1000, this, &AppDelegate::runStatusDemo);
    else if (demo == QLatin1String("thresholds"))
        QTimer::singleShot(1000, this, &AppDelegate::editThresholds);
}

QMenu* AppDelegate::buildMenu() {
    auto* menu = new QMenu;

    infoItem->setEnabled(false);
    purgeableItem->setEnabled(false);
    thresholdItem->setEnabled(false);
    menu->addAction(infoItem);
    menu->addAction(purgeableItem);
    menu->addAction(thresholdItem);
    menu->addSeparator();

    QAction* check = menu->addAction(L("Jetzt prüfen"));
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(check, &QAction::triggered, this, &AppDelegate::checkNow);
    QAction* cleanup = menu->addAction(L("Speicher freigeben …"));
    cleanup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(cleanup, &QAction::triggered, this, &AppDelegate::openCleanup);
    QAction* thresholds = menu->addAction(L("Schwellenwerte ändern …"));
    thresholds->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(thresholds, &QAction::triggered, this, &AppDelegate::editThresholds);

    auto* intervalParent = new QAction(L("Prüfintervall"), menu);
    for (const double minutes : kIntervals) {
        const QString title = minutes == 1.0 ? QString(L("1 Minute")) : L("%d Minuten")(static_cast<int>(minutes));
        QAction* item = intervalMenu->addAction(title);
        item->setCheckable(true);
        item->setData(minutes);
        connect(item, &QAction::triggered, this, [this, item] { setInterval(item); });
    }
    intervalParent->setMenu(intervalMenu);
    menu->addAction(intervalParent);

    connect(showValueItem, &QAction::triggered, this, &AppDelegate::toggleShowValue);
    menu->addAction(showValueItem);
    connect(loginItem, &QAction::triggered, this, &AppDelegate::toggleLogin);
    menu->addAction(loginItem);

    QAction* manage = menu->addAction(L("Speicher verwalten …"));
    connect(manage, &QAction::triggered, this, &AppDelegate::openStorageSettings);
    menu->addSeparator();

    QAction* quit = menu->addAction(L("Halvory beenden"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    updateMenuStates();
    return menu;
}

void AppDelegate::updateMenuStates() {
    thresholdItem->setText(
        L("Warnung: Gelb < %@ · Rot < %@")(formatGB(Settings::yellowGB()), formatGB(Settings::redGB())));
    showValueItem->setChecked(Settings::showInMenuBar());
    for (QAction* item : intervalMenu->actions()) {
        const std::optional<double> minutes = menuNumber(item->data());
        item->setChecked(minutes && *minutes == Settings::intervalMinutes());
    }
}

void AppDelegate::runStatusDemo() {
    if (!statusItem)
        return;
    const QRect frame = statusItem->geometry();
    if (!frame.isEmpty()) {
        std::printf("STATUS %d %d\n", frame.x(), frame.x() + frame.width());
        std::fflush(stdout);
    }
    popUpAtIcon(menu_.get(), statusItem.get());
}

// A dialog or alert that is open comes to the front; otherwise the menu opens at the icon.
void AppDelegate::reopen() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (statusItem)
        popUpWhenPlaced(menu_.get(), statusItem.get(), 20);
}
