// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayView.h"

#include "Format.h"
#include "MenuNumber.h"
#include "Preferences.h"
#include "Text.h"
#include "platform/StatusNotifierItem.h"
#include "ui/AppIcon.h"
#include "ui/Badge.h"
#include "ui/MenuShortcuts.h"
#include "ui/TrayIcon.h"
#include "ui/TrayMenu.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QDBusConnection>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>

#include <charconv>

namespace {

const double kIntervals[] = {1.0, 5.0, 15.0, 30.0, 60.0};

// Badge colours: the tray's yellow and red with black and white ink.
const QColor kYellowFill(0xff, 0xcc, 0x00);
const QColor kRedFill(0xff, 0x3b, 0x30);

// "%.0f" as printf rounds (the exact binary value, halves to even), never with a locale.
QString wholeNumber(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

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

TrayView::TrayView(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), intervalMenu_(std::make_unique<QMenu>()),
      menu_(std::make_unique<QMenu>()), infoItem_(new QAction(this)), purgeableItem_(new QAction(this)),
      thresholdItem_(new QAction(this)), forecastItem_(new QAction(this)),
      historyItem_(new QAction(L("Verlauf …"), this)), loginItem_(new QAction(L("Bei Anmeldung starten"), this)),
      showValueItem_(new QAction(L("Freien Speicher in der Menüleiste zeigen"), this)) {
    loginItem_->setCheckable(true);
    showValueItem_->setCheckable(true);
    buildMenu();
    acceptShortcutsWhileOpen(menu_.get());
    connect(&preferences_, &Preferences::changed, this, [this](Preferences::Key key) {
        refreshPreferenceRows();
        if (key == Preferences::Key::showValueInTray)
            drawIcon();
    });
}

TrayView::~TrayView() {
    item_.reset();
    icon_.reset();
    menu_.reset();
}

void TrayView::show() {
    if (icon_ || item_)
        return;
    // Our own item where a host shows StatusNotifierItems: it opens the menu where the host says
    // the click was, and hosts that draw the menu themselves read its shortcuts. The icon has no
    // action of its own: the item says it is a menu, which such hosts open on a primary click
    // too; a host without menus sends Activate or ContextMenu, and the menu opens here.
    if (StatusNotifierItem::hostAvailable(QDBusConnection::sessionBus())) {
        item_ = std::make_unique<StatusNotifierItem>(QCoreApplication::applicationName(), menu_.get());
        item_->setTitle(QGuiApplication::applicationDisplayName());
        item_->setIcon(appIcon());
        drawIcon();
        connect(item_.get(), &StatusNotifierItem::activated, this,
                [this](QPoint at) { showTrayMenuAt(menu_.get(), QSystemTrayIcon::Trigger, at); });
        connect(item_.get(), &StatusNotifierItem::contextMenuRequested, this,
                [this](QPoint at) { showTrayMenuAt(menu_.get(), QSystemTrayIcon::Context, at); });
        if (item_->show())
            return;
        item_.reset();
    }
    // A tray item cannot be shown without an image: the application icon stands until a check
    // has figures to show.
    icon_ = std::make_unique<QSystemTrayIcon>(appIcon());
    drawIcon();
    icon_->show();
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { showTrayMenu(menu_.get(), reason); });
}

void TrayView::buildMenu() {
    QMenu* menu = menu_.get();
    infoItem_->setEnabled(false);
    purgeableItem_->setEnabled(false);
    thresholdItem_->setEnabled(false);
    forecastItem_->setEnabled(false);
    menu->addAction(infoItem_);
    menu->addAction(purgeableItem_);
    menu->addAction(thresholdItem_);
    menu->addAction(forecastItem_);
    menu->addSeparator();

    QAction* check = menu->addAction(L("Jetzt prüfen"));
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(check, &QAction::triggered, this, &TrayView::checkRequested);
    QAction* cleanup = menu->addAction(L("Speicher freigeben …"));
    cleanup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(cleanup, &QAction::triggered, this,
            [this] { emit cleanupRequested(item_ ? item_->menuClickToken() : QString()); });
    connect(historyItem_, &QAction::triggered, this, &TrayView::historyRequested);
    menu->addAction(historyItem_);
    QAction* thresholds = menu->addAction(L("Schwellenwerte ändern …"));
    thresholds->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(thresholds, &QAction::triggered, this, &TrayView::thresholdsRequested);

    auto* intervalParent = new QAction(L("Prüfintervall"), menu);
    for (const double minutes : kIntervals) {
        const QString title = minutes == 1.0 ? QString(L("1 Minute")) : L("%d Minuten")(static_cast<int>(minutes));
        QAction* item = intervalMenu_->addAction(title);
        item->setCheckable(true);
        item->setData(minutes);
        connect(item, &QAction::triggered, this, [this, item] { setInterval(item); });
    }
    intervalParent->setMenu(intervalMenu_.get());
    menu->addAction(intervalParent);

    connect(showValueItem_, &QAction::triggered, this, &TrayView::toggleShowValue);
    menu->addAction(showValueItem_);
    connect(loginItem_, &QAction::triggered, this, &TrayView::loginToggleRequested);
    menu->addAction(loginItem_);

    QAction* manage = menu->addAction(L("Speicher verwalten …"));
    connect(manage, &QAction::triggered, this, &TrayView::manageStorageRequested);
    menu->addSeparator();

    QAction* quit = menu->addAction(L("Halvory beenden"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &TrayView::quitRequested);

    refreshPreferenceRows();
}

void TrayView::refreshPreferenceRows() {
    thresholdItem_->setText(
        L("Warnung: Gelb < %@ · Rot < %@")(formatGB(preferences_.yellowGB()), formatGB(preferences_.redGB())));
    showValueItem_->setChecked(preferences_.showValueInTray());
    for (QAction* item : intervalMenu_->actions()) {
        const std::optional<double> minutes = menuNumber(item->data());
        item->setChecked(minutes && *minutes == preferences_.intervalMinutes());
    }
}

void TrayView::showStatus(const StorageStatus& status) {
    last_ = status;
    // The volume is named where it is not the root (a /home of its own).
    if (status.mount.isEmpty() || status.mount == QLatin1String("/"))
        infoItem_->setText(L("Frei: %@ von %@")(formatGB(status.freeGB), formatGB(status.totalGB)));
    else
        infoItem_->setText(
            L("Frei auf %@: %@ von %@")(status.mount, formatGB(status.freeGB), formatGB(status.totalGB)));
    showPurgeable(status);
    drawIcon();
}

void TrayView::showPurgeable(const StorageStatus& status) {
    if (last_)
        last_->purgeableGB = status.purgeableGB;
    purgeableItem_->setText(status.purgeableKnown ? L("Zusätzlich bereinigbar: %@")(formatGB(status.purgeableGB))
                                                  : L("Zusätzlich bereinigbar: wird berechnet …"));
}

// Tool tip and icon of the tray item for the last completed check.
void TrayView::drawIcon() {
    if ((!icon_ && !item_) || !last_)
        return;
    const QString toolTip = L("Halvory – %@ frei")(formatGB(last_->freeGB));
    const QIcon image = statusIcon();
    if (icon_) {
        icon_->setToolTip(toolTip);
        icon_->setIcon(image);
    }
    if (item_) {
        item_->setToolTip(toolTip);
        item_->setIcon(image);
    }
}

QIcon TrayView::statusIcon() const {
    const double freeGB = last_->freeGB;
    // Whole gigabytes without a locale, as the tray has always shown them.
    const bool showValue = preferences_.showValueInTray();
    const QString number = showValue ? wholeNumber(freeGB) : QString();
    if (last_->level == Level::ok)
        return driveTrayIcon(number);
    const bool red = last_->level == Level::red;
    const QColor fill = red ? kRedFill : kYellowFill;
    const QColor ink = red ? QColor(Qt::white) : QColor(Qt::black);
    const std::optional<QString> valueText =
        showValue ? std::optional<QString>(wholeNumber(freeGB) + QStringLiteral(" GB")) : std::nullopt;
    return warningTrayIcon(number, fill, ink, badgeImage(valueText, fill, ink));
}

void TrayView::setForecastText(const QString& text) {
    forecastItem_->setText(text);
}

void TrayView::setLoginTicked(bool ticked) {
    loginItem_->setChecked(ticked);
}

void TrayView::setInterval(QAction* item) {
    const std::optional<double> minutes = item ? menuNumber(item->data()) : std::nullopt;
    if (!minutes)
        return;
    preferences_.setIntervalMinutes(*minutes);
    // The click unticked a ticked item; choosing the interval in force again announces nothing.
    refreshPreferenceRows();
}

void TrayView::toggleShowValue() {
    preferences_.setShowValueInTray(!preferences_.showValueInTray());
}

void TrayView::showMenu() {
    if (icon_)
        popUpWhenPlaced(menu_.get(), icon_.get(), 20);
    else if (item_)
        // These hosts never say where the icon is: the menu opens at the pointer.
        showTrayMenu(menu_.get(), QSystemTrayIcon::Trigger);
}
