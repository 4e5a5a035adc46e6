// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DBusMenuExporter.h"

#include "DBusMenuProperties.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMenu>

namespace {

// Serves a QMenu to a tray host over D-Bus as a tree of numbered rows, with 0 for the menu itself.
// Calls arrive at the adaptor, which passes them to the exporter and turns an unknown row into an
// error reply or an entry in a list of bad ids. Rows get their numbers while a layout is built, so
// a host learns an id there before it can use it. In the other direction, an event filter on the
// menus marks what changed, and flush() compares the marked rows with what was last read from them
// and emits the difference as signals.
const char kUnknownId[] = "com.canonical.dbusmenu.UnknownId";

// Keeps only the properties a host asked for; an empty list asks for all.
QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    // A name the row does not have is skipped without an error; GetProperty() relies on this to
    // tell a missing property from an unknown row.
    for (const QString& name : names)
        if (const auto found = properties.constFind(name); found != properties.constEnd())
            kept.insert(name, *found);
    return kept;
}

} // namespace

// The com.canonical.dbusmenu interface, answered from the exporter.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter) : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
        // The signals are emitted on the adaptor itself, by flush(), so nothing needs relaying
        // from signals of the exporter.
        setAutoRelaySignals(false);
    }

    uint version() const { return 3; }
    QString textDirection() const {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The reply carries the returned revision first and then `layout`, as QtDBus sends a non-const
    // reference parameter as a further output.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout) {
        const std::optional<DBusMenuLayoutItem> found = exporter_->layout(parentId, recursionDepth, propertyNames);
        if (!found) {
            // Once the error reply is sent, QtDBus ignores what the slot returns, so the 0 does
            // not reach the host.
            unknownId(parentId);
            return 0;
        }
        layout = *found;
        return exporter_->revision();
    }

    // Spelled out: QtDBus finds the types of the calls by their names, not by aliases.
    QList<DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
        QList<DBusMenuItem> items;
        // Ids that are unknown or whose action is gone are left out of the answer, so it can be
        // shorter than the request.
        for (const int id : ids.isEmpty() ? exporter_->allIds() : ids)
            if (const std::optional<QVariantMap> properties = exporter_->properties(id, propertyNames))
                items.append({id, *properties});
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        const std::optional<QVariantMap> properties = exporter_->properties(id, {name});
        if (!properties) {
            unknownId(id);
            return {};
        }
        if (!properties->contains(name)) {
            exporter_->refuse(QDBusError::errorString(QDBusError::InvalidArgs),
                              QStringLiteral("No property %1 on row %2").arg(name).arg(id));
            return {};
        }
        return QDBusVariant(properties->value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
        Q_UNUSED(data)
        if (!exporter_->handleEvent(id, eventId, timestamp))
            unknownId(id);
    }

    QList<int> EventGroup(const QList<DBusMenuEvent>& events) {
        QList<int> idErrors;
        // An unknown id does not stop the rest: the other events are still handled, and the bad
        // ids go back in the reply.
        for (const DBusMenuEvent& event : events)
            if (!exporter_->handleEvent(event.id, event.eventId, event.timestamp))
                idErrors.append(event.id);
        return idErrors;
    }

    bool AboutToShow(int id) {
        bool known = false;
        const bool needUpdate = exporter_->aboutToShow(id, &known);
        if (!known)
            unknownId(id);
        return needUpdate;
    }

    // Unlike AboutToShow(), this reports unknown rows in `idErrors` and sends no error, so one
    // stale id does not spoil the answer for the others.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        QList<int> updatesNeeded;
        for (const int id : ids) {
            bool known = false;
            if (exporter_->aboutToShow(id, &known))
                updatesNeeded.append(id);
            if (!known)
                idErrors.append(id);
        }
        return updatesNeeded;
    }

signals:
    void ItemsPropertiesUpdated(const QList<DBusMenuItem>& updatedProps, const QList<DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void unknownId(int id) { exporter_->refuse(QLatin1String(kUnknownId), QStringLiteral("No row %1").arg(id)); }

    // Not owned: the exporter is this object's parent and deletes it, so the pointer holds for the
    // adaptor's whole life.
    DBusMenuExporter* exporter_;
};

DBusMenuExporter::DBusMenuExporter(QMenu* menu, QDBusConnection connection, const QString& path, QObject* parent)
    : QObject(parent), menu_(menu), connection_(std::move(connection)), path_(path) {
    // The order counts: QtDBus must know the menu types before it handles calls that use them, and
    // the adaptor must exist before the object is registered with ExportAdaptors.
    registerDBusMenuTypes();
    adaptor_ = new DBusMenuAdaptor(this);
    if (menu_)
        watch(menu_);
    registered_ = connection_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

DBusMenuExporter::~DBusMenuExporter() {
    // When registration failed, the path may belong to another object on this connection, which
    // must stay registered.
    if (registered_)
        connection_.unregisterObject(path_);
}

void DBusMenuExporter::refuse(const QString& error, const QString& text) {
    // The same methods also run outside a D-Bus call, where there is no message to answer.
    if (calledFromDBus())
        sendErrorReply(error, text);
}

int DBusMenuExporter::idOf(QAction* action) {
    if (const auto found = ids_.constFind(action); found != ids_.constEnd())
        return *found;
    // Numbers just count up, so a host holding the id of a destroyed row cannot hit a newer one.
    // An action taken out of the menu but not destroyed keeps its number and has it again when put
    // back.
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    // By the time destroyed() is emitted the QAction part is gone, so `action` serves merely as a
    // key here and must not be dereferenced. Dropping it also keeps a new action at the same
    // address from inheriting the old id.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        ids_.remove(action);
        actions_.remove(id);
        sent_.remove(id);
        dirtyRows_.remove(id);
    });
    return id;
}

// Null both for an unknown row and for a row without a submenu; a caller that must tell them apart
// has to look in actions_ as well.
QMenu* DBusMenuExporter::menuOf(int id) const {
    if (id == 0)
        return menu_;
    const QPointer<QAction> action = actions_.value(id);
    return action ? action->menu() : nullptr;
}

void DBusMenuExporter::watch(QMenu* menu) {
    // Installing twice would deliver each event twice.
    menu->removeEventFilter(this);
    menu->installEventFilter(this);
    for (QAction* action : menu->actions())
        if (QMenu* submenu = action->menu())
            watch(submenu);
}

std::optional<DBusMenuLayoutItem> DBusMenuExporter::layout(int id, int depth, const QStringList& names) {
    if (calledFromDBus())
        readers_.insert(message().service());
    if (!menu_)
        return std::nullopt;
    DBusMenuLayoutItem item;
    item.id = id;
    if (id == 0) {
        item.properties = filtered({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    } else {
        const std::optional<QVariantMap> properties = this->properties(id, names);
        if (!properties)
            return std::nullopt;
        item.properties = *properties;
    }
    QMenu* menu = menuOf(id);
    // Depth 0 gives the row without children and a negative depth the whole tree. With depth 1 on
    // row 0, the top rows are asked for with depth 0 and come back without their own submenus.
    if (!menu || depth == 0)
        return item;
    for (QAction* action : menu->actions())
        if (const std::optional<DBusMenuLayoutItem> child = layout(idOf(action), depth < 0 ? -1 : depth - 1, names))
            item.children.append(*child);
    return item;
}

std::optional<QVariantMap> DBusMenuExporter::properties(int id, const QStringList& names) {
    if (id == 0)
        return menu_ ? std::optional<QVariantMap>(
                           filtered({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names))
                     : std::nullopt;
    const QPointer<QAction> action = actions_.value(id);
    if (!action)
        return std::nullopt;
    const QVariantMap all = dbusMenuProperties(action);
    // The full set is remembered even if the host asked for a few names, since flush() compares
    // full sets.
    sent_.insert(id, all);
    return filtered(all, names);
}

QList<int> DBusMenuExporter::allIds() const {
    // Row 0 is listed even when the menu is gone; properties() then finds nothing for it and the
    // caller skips it.
    QList<int> ids{0};
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it)
        if (it.value())
            ids.append(it.key());
    return ids;
}

// False means an unknown row and nothing else: an event of another name, or a click on a disabled
// row, still counts as handled.
bool DBusMenuExporter::handleEvent(int id, const QString& eventId, uint timestamp) {
    if (id == 0)
        return menu_ != nullptr;
    const QPointer<QAction> action = actions_.value(id);
    if (!action)
        return false;
    if (eventId == QLatin1String("clicked")) {
        // After the reply, so that what the action opens does not run inside the call.
        QMetaObject::invokeMethod(
            action,
            [self = QPointer<DBusMenuExporter>(this), action, timestamp] {
                // Checked again because the call is queued: meanwhile the exporter or the action
                // may have been destroyed, or the action disabled or given a submenu.
                if (!self || !action || !action->isEnabled() || action->menu())
                    return;
                // What the action opens takes the focus only as the click allows.
                self->clickTime_ = timestamp;
                action->trigger();
                // What the action runs may destroy the exporter, hence the second look. The click
                // time holds just while trigger() runs, so that later windows do not borrow it.
                if (self)
                    self->clickTime_.reset();
            },
            Qt::QueuedConnection);
    } else if (eventId == QLatin1String("opened")) {
        bool known = false;
        aboutToShow(id, &known);
    }
    return true;
}

bool DBusMenuExporter::aboutToShow(int id, bool* known) {
    QMenu* menu = menuOf(id);
    *known = id == 0 ? menu != nullptr : actions_.value(id) != nullptr;
    if (!menu)
        return false;
    // Slots that fill the menu on demand run here, and their changes pass through eventFilter()
    // before emit returns. If one adds a row while the revision is 4, flush() announces revision 5
    // and returns true, which tells the host to fetch the layout again.
    emit menu->aboutToShow();
    // What the menu changed in response reaches the host before it draws.
    return flush();
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        layoutDirty_ = true;
        scheduleFlush();
        break;
    case QEvent::ActionChanged:
        // An action without an id has not been in any layout, so no host needs to hear of its
        // change.
        if (QAction* action = static_cast<QActionEvent*>(event)->action(); ids_.contains(action)) {
            dirtyRows_.insert(ids_.value(action));
            scheduleFlush();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::scheduleFlush() {
    // Many changes in one go lead to a single queued flush, and so to one set of signals.
    if (flushQueued_)
        return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

bool DBusMenuExporter::flush() {
    // Cleared first, so that a change made while the signals go out can queue another flush. A
    // flush still queued when aboutToShow() flushes directly finds nothing marked and emits
    // nothing.
    flushQueued_ = false;
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    for (const int id : std::as_const(dirtyRows_)) {
        const QPointer<QAction> action = actions_.value(id);
        if (!action)
            continue;
        const QVariantMap before = sent_.value(id);
        const QVariantMap now = dbusMenuProperties(action);
        // Equal when a change was undone, or when the row was read again after it.
        if (before == now)
            continue;
        // A row that gained or lost its submenu is a change of layout.
        if (before.contains(QStringLiteral("children-display")) != now.contains(QStringLiteral("children-display")))
            layoutDirty_ = true;
        // From {a: 1, b: 2} to {a: 1, c: 3}, `changed` becomes {c: 3} and `gone` becomes [b]. A
        // key missing from `before` yields an invalid QVariant, which differs from the new value.
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (before.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        QStringList gone;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!now.contains(it.key()))
                gone.append(it.key());
        if (!changed.isEmpty())
            updated.append({id, changed});
        if (!gone.isEmpty())
            removed.append({id, gone});
        sent_.insert(id, now);
    }
    dirtyRows_.clear();
    const bool layoutChanged = layoutDirty_;
    if (layoutDirty_) {
        layoutDirty_ = false;
        // Raised before the signal, so that a GetLayout() made in answer to it returns the
        // announced number. Submenus that came with the change are put under watch too, or their
        // later changes would go unnoticed.
        ++revision_;
        if (menu_)
            watch(menu_);
        // Parent 0 declares the whole menu out of date, as the place of the change is not
        // recorded.
        emit adaptor_->LayoutUpdated(revision_, 0);
    }
    if (!updated.isEmpty() || !removed.isEmpty())
        emit adaptor_->ItemsPropertiesUpdated(updated, removed);
    return layoutChanged || !updated.isEmpty() || !removed.isEmpty();
}

#include "DBusMenuExporter.moc"
