// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

class QDBusServiceWatcher;
class QMenu;
class DBusMenuExporter;
class StatusNotifierItemAdaptor;
class StatusNotifierProperties;

// A tray item of our own on org.kde.StatusNotifierItem (xfce4-panel, GNOME's AppIndicator
// extension, KDE Plasma, swaybar), with its menu offered over com.canonical.dbusmenu. Unlike the
// item Qt makes for QSystemTrayIcon, it hands on the place a host gives with Activate and
// ContextMenu, and exports shortcuts under the key names such hosts parse. It registers with
// org.kde.StatusNotifierWatcher under the connection's unique name, and again whenever a watcher
// comes (back) on the bus. Its properties are answered by the item itself: the icon's pixmaps are
// drawn once per icon, and a call that asks for no reply gets none. Main thread only.
class StatusNotifierItem : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // True when a watcher is on `connection` and a host has told it that it shows items.
    static bool hostAvailable(const QDBusConnection& connection);

    static QString itemPath() { return QStringLiteral("/StatusNotifierItem"); }
    static QString menuPath() { return QStringLiteral("/MenuBar"); }

    // `id` names the item for hosts that remember items (the application name).
    StatusNotifierItem(const QString& id, QMenu* menu, QDBusConnection connection = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the objects on the bus and registers with the watcher; false when the bus refused them.
    bool show();

    void setTitle(const QString& title);
    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    QString id() const { return id_; }
    QString title() const { return title_; }
    QString status() const { return status_; }
    QString toolTip() const { return toolTip_; }
    QIcon icon() const { return icon_; }
    QString busName() const { return connection_.baseService(); }

    // The square sizes the icon is sent in; hosts pick the one nearest their own.
    static QList<int> iconSides() { return {16, 22, 24, 32, 48, 64}; }
    // While the action of a host's click in the exported menu runs: the activation token of that
    // click (menuClickToken); empty otherwise.
    QString menuClickToken() const;

signals:
    // A host's primary click, a secondary click it left to us, a middle click and a wheel turn.
    // `at` is the host's place of the click on the screen in device pixels; null when it sent none.
    void activated(QPoint at);
    void contextMenuRequested(QPoint at);
    void secondaryActivated(QPoint at);
    void scrolled(int delta, Qt::Orientation orientation);

private:
    void registerWithWatcher();
    // The icon as hosts read it, drawn at the first read after each change.
    const StatusNotifierPixmaps& iconPixmaps();
    // False while handling a call whose sender asked for no reply.
    bool replyWanted() const { return !calledFromDBus() || message().isReplyRequired(); }
    // Answers the Activate being handled with an error when its caller has read the menu: such a
    // host draws the menu itself, and Plasma, which calls Activate even for an item that is a
    // menu, opens its rendering at the icon when the call fails. True when refused.
    bool leaveMenuToCaller();

    QString id_;
    QString title_;
    QString status_ = QStringLiteral("Active");
    QString toolTip_;
    QIcon icon_;
    std::optional<StatusNotifierPixmaps> pixmaps_;
    QDBusConnection connection_;
    StatusNotifierItemAdaptor* adaptor_ = nullptr;
    DBusMenuExporter* menu_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool shown_ = false;

    friend class StatusNotifierItemAdaptor;
    friend class StatusNotifierProperties;
};
