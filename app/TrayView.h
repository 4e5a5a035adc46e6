// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StorageStatus.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class Preferences;
class StatusNotifierItem;

// The tray item and its menu: draws what a check found (icon, tool tip, the information rows),
// shows the preferences in force, and turns the menu's commands into preference changes (through
// the preference object) or into signals for the objects that carry them out. Main thread only.
class TrayView : public QObject {
    Q_OBJECT
public:
    explicit TrayView(Preferences& preferences, QObject* parent = nullptr);
    ~TrayView() override;

    // Puts the item in the tray, with the application icon until a check has figures to show.
    // Where a StatusNotifierItem host runs, the item is our own StatusNotifierItem; otherwise
    // (XEmbed trays) a QSystemTrayIcon.
    void show();

    // The tray icon on an XEmbed tray; null before show() and on a StatusNotifierItem host.
    QSystemTrayIcon* icon() const { return icon_.get(); }
    // The item on a StatusNotifierItem host; null before show() and elsewhere.
    StatusNotifierItem* statusNotifierItem() const { return item_.get(); }
    QMenu* menu() const { return menu_.get(); }
    QAction* infoAction() const { return infoItem_; }
    QAction* purgeableAction() const { return purgeableItem_; }
    QAction* thresholdAction() const { return thresholdItem_; }
    QAction* forecastAction() const { return forecastItem_; }
    QAction* historyAction() const { return historyItem_; }
    QAction* loginAction() const { return loginItem_; }
    QAction* showValueAction() const { return showValueItem_; }
    QMenu* intervalSubmenu() const { return intervalMenu_.get(); }

public slots:
    void showStatus(const StorageStatus& status);
    // The purgeable row alone, when a read of the Trash ends after its check.
    void showPurgeable(const StorageStatus& status);
    void setLoginTicked(bool ticked);
    // The forecast row, after each check.
    void setForecastText(const QString& text);
    // The interval an item of the submenu carries; an item without a number changes nothing.
    void setInterval(QAction* item);
    void toggleShowValue();
    // Opens the menu at the icon (at the pointer where the host does not tell where the icon is).
    void showMenu();

signals:
    void checkRequested();
    // `activationToken`: that of a host's click in the exported menu, else empty.
    void cleanupRequested(const QString& activationToken);
    void historyRequested();
    void thresholdsRequested();
    void loginToggleRequested();
    void manageStorageRequested();
    void quitRequested();

private:
    void buildMenu();
    void refreshPreferenceRows();
    void drawIcon();
    QIcon statusIcon() const;

    Preferences& preferences_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<QMenu> intervalMenu_;
    std::unique_ptr<QMenu> menu_;
    QAction* infoItem_;
    QAction* purgeableItem_;
    QAction* thresholdItem_;
    QAction* forecastItem_;
    QAction* historyItem_;
    QAction* loginItem_;
    QAction* showValueItem_;
    std::optional<StorageStatus> last_; // what the icon and tool tip show
};
