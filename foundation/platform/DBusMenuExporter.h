// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DBusMenuTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>

class QAction;
class QMenu;
class DBusMenuAdaptor;

// Offers a QMenu over com.canonical.dbusmenu (version 3) at an object path, so that a tray host
// draws it in its own style. The menu stays the one source: a host's "clicked" triggers the
// action, its AboutToShow emits the menu's aboutToShow (which refreshes the rows), and changes to
// the actions reach the host as ItemsPropertiesUpdated and LayoutUpdated, gathered per event-loop
// turn. Row 0 is the menu itself; each action keeps its id while it lives. Main thread only.
class DBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    DBusMenuExporter(QMenu* menu, QDBusConnection connection, const QString& path, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // False when the path could not be registered (taken, or no bus).
    bool isRegistered() const { return registered_; }
    QString path() const { return path_; }
    uint revision() const { return revision_; }

    // What the adaptor answers; ids the menu does not know give nothing.
    std::optional<DBusMenuLayoutItem> layout(int id, int depth, const QStringList& names);
    std::optional<QVariantMap> properties(int id, const QStringList& names);
    QList<int> allIds() const;
    // Handles a host's event; false when `id` is unknown. `timestamp` is what the host sent with
    // it: on X11 the server time of the user's click, 0 when there was none.
    bool handleEvent(int id, const QString& eventId, uint timestamp = 0);
    // While the action of a host's "clicked" runs: the timestamp the host sent with it.
    std::optional<uint> clickTime() const { return clickTime_; }
    // Emits aboutToShow of the menu at `id`; true when rows changed in response.
    bool aboutToShow(int id, bool* known);
    // Whether the bus client `service` has read the menu's layout: a host that draws it.
    bool readBy(const QString& service) const { return readers_.contains(service); }

private:
    friend class DBusMenuAdaptor;
    // Answers the call being handled with an error (QtDBus keeps a call's context on the object
    // the adaptor belongs to).
    void refuse(const QString& error, const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;
    int idOf(QAction* action);
    QMenu* menuOf(int id) const;
    void watch(QMenu* menu);
    void scheduleFlush();
    // Sends what changed since the last flush; true when anything was sent.
    bool flush();

    QPointer<QMenu> menu_;
    QSet<QString> readers_;
    QDBusConnection connection_;
    QString path_;
    DBusMenuAdaptor* adaptor_ = nullptr;
    bool registered_ = false;
    uint revision_ = 1;
    int nextId_ = 1;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    QHash<int, QVariantMap> sent_; // the properties hosts were last told, per row
    QSet<int> dirtyRows_;
    bool layoutDirty_ = false;
    bool flushQueued_ = false;
    std::optional<uint> clickTime_;
};
