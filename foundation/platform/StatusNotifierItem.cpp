// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusNotifierItem.h"

#include "ActivationToken.h"
#include "DBusMenuExporter.h"
#include "Log.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QMenu>
#include <QMetaProperty>

#include <dlfcn.h>

namespace {

// Puts a tray item on a D-Bus connection and answers tray hosts from its fields. The adaptor, a
// child of the item, reads those fields whenever a host gets a property, and turns a host's calls
// into queued signals of the item. The setters work the other way: they store a value, then emit a
// change signal on the adaptor so that hosts read the property again. The constructor builds
// adaptor and menu, and show() then exports the item and registers it with the watcher, in that
// order, as a host may read properties as soon as it hears of the item.
const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

struct DBusConnection; // libdbus's, behind QDBusConnection::internalPointer()

// Property reads a caller gets answered per second; a host reads a few after each change.
constexpr int kMostReadsPerSecond = 100;
// Callers whose reads are counted; the count starts over beyond that.
constexpr qsizetype kMostCallersCounted = 256;

// What the connection may hold of replies the bus has not taken yet (about a hundred icons).
constexpr long kMostQueuedBytes = 4 * 1024 * 1024;

// Bytes of messages the connection holds that the bus has not taken yet; 0 when unknown. QtDBus
// does not tell; the libdbus it is linked with does.
long queuedBytes(const QDBusConnection& connection) {
    using OutgoingSize = long (*)(DBusConnection*);
    const auto outgoingSize = reinterpret_cast<OutgoingSize>(dlsym(RTLD_DEFAULT, "dbus_connection_get_outgoing_size"));
    auto* raw = static_cast<DBusConnection*>(connection.internalPointer());
    return outgoingSize && raw ? outgoingSize(raw) : 0;
}

} // namespace

// The org.kde.StatusNotifierItem interface, answered from the item.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(QList<StatusNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(QList<StatusNotifierPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(QList<StatusNotifierPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {
        // The setters emit the bus signals on the adaptor itself, so nothing has to be relayed
        // from signals of the same name on the item.
        setAutoRelaySignals(false);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return item_->id_; }
    QString title() const { return item_->title_; }
    QString status() const { return item_->status_; }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::menuPath()); }
    // Hosts that draw the exported menu show it on a primary click too, at the icon; a host without
    // menus (swaybar) still sends Activate or ContextMenu, and the program shows its own.
    bool itemIsMenu() const { return true; }
    // The types spelled out: QtDBus finds them by their names, not by aliases.
    QList<StatusNotifierPixmap> iconPixmap() const { return item_->iconPixmaps(); }
    QList<StatusNotifierPixmap> noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const {
        StatusNotifierToolTip tip;
        tip.title = item_->toolTip_;
        return tip;
    }

public slots:
    // Queued, so that the host has its answer before a menu opens.
    void Activate(int x, int y) {
        if (!item_->leaveMenuToCaller())
            later(&StatusNotifierItem::activated, QPoint(x, y));
    }
    void ContextMenu(int x, int y) { later(&StatusNotifierItem::contextMenuRequested, QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { later(&StatusNotifierItem::secondaryActivated, QPoint(x, y)); }
    void Scroll(int delta, const QString& orientation) {
        const Qt::Orientation direction =
            orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0 ? Qt::Horizontal : Qt::Vertical;
        QMetaObject::invokeMethod(
            item_, [item = item_, delta, direction] { emit item->scrolled(delta, direction); }, Qt::QueuedConnection);
    }

signals:
    // An emission before show() reaches nobody, which does no harm: hosts read the current values
    // once the item is registered.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    // Takes the signal as a member pointer so that the three click slots share one queued call.
    void later(void (StatusNotifierItem::*signal)(QPoint), QPoint at) {
        QMetaObject::invokeMethod(
            item_, [item = item_, signal, at] { emit(item->*signal)(at); }, Qt::QueuedConnection);
    }

    StatusNotifierItem* item_;
};

// org.freedesktop.DBus.Properties of the item, in place of QtDBus's own, which answers every Get,
// also one sent with no reply expected: a flood of those would pile up replies without end.
// QtDBus asks an adaptor of this name before its own handling.
class StatusNotifierProperties : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
public:
    StatusNotifierProperties(StatusNotifierItem* item, QObject* properties)
        : QDBusAbstractAdaptor(item), item_(item), properties_(properties) {
        setAutoRelaySignals(false);
    }

public slots:
    QDBusVariant Get(const QString& interface, const QString& name) {
        if (!answering() || !knows(interface))
            return {};
        const QMetaObject* meta = properties_->metaObject();
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < meta->propertyOffset()) {
            refuse(QDBusError::UnknownProperty, QStringLiteral("No property %1").arg(name));
            return {};
        }
        return QDBusVariant(meta->property(index).read(properties_));
    }

    QVariantMap GetAll(const QString& interface) {
        QVariantMap all;
        if (!answering() || !knows(interface))
            return all;
        const QMetaObject* meta = properties_->metaObject();
        for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index)
            all.insert(QString::fromLatin1(meta->property(index).name()), meta->property(index).read(properties_));
        return all;
    }

    void Set(const QString& interface, const QString& name, const QDBusVariant& value) {
        Q_UNUSED(interface)
        Q_UNUSED(value)
        refuse(QDBusError::PropertyReadOnly, QStringLiteral("%1 is read-only").arg(name));
    }

private:
    // No reply where none is wanted; none beyond a host's needs to one caller, nor while replies
    // pile up unread. A flooding caller's calls time out; they cost little, so the calls of
    // others are answered at once, and memory stays bounded.
    bool answering() {
        if (!item_->replyWanted())
            return false;
        if (withinBudget(item_->message().service()) && queuedBytes(item_->connection()) <= kMostQueuedBytes)
            return true;
        item_->setDelayedReply(true); // and never sent
        return false;
    }
    bool withinBudget(const QString& caller) {
        if (reads_.size() > kMostCallersCounted)
            reads_.clear();
        Reads& reads = reads_[caller];
        if (!reads.since.isValid() || reads.since.hasExpired(1000)) {
            reads.since.start();
            reads.count = 0;
        }
        return ++reads.count <= kMostReadsPerSecond;
    }
    bool knows(const QString& interface) {
        if (interface.isEmpty() || interface == QLatin1String("org.kde.StatusNotifierItem"))
            return true;
        refuse(QDBusError::UnknownInterface, QStringLiteral("No interface %1").arg(interface));
        return false;
    }
    void refuse(QDBusError::ErrorType type, const QString& text) {
        if (item_->calledFromDBus() && item_->message().isReplyRequired())
            item_->sendErrorReply(type, text);
    }

    struct Reads {
        QElapsedTimer since;
        int count = 0;
    };

    StatusNotifierItem* item_;
    QObject* properties_;
    QHash<QString, Reads> reads_; // per caller, this second
};

// Blocks for the bus's answers, first on whether the watcher's name has an owner, then on the
// watcher's own property. Without an owner the second question is not asked.
bool StatusNotifierItem::hostAvailable(const QDBusConnection& connection) {
    if (!connection.isConnected() || !connection.interface() ||
        !connection.interface()->isServiceRegistered(QLatin1String(kWatcherService)).value())
        return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = connection.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its value in a variant, so there are two layers to take off. An answer
    // of another type ends as false.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(const QString& id, QMenu* menu, QDBusConnection connection, QObject* parent)
    : QObject(parent), id_(id), title_(id), connection_(std::move(connection)) {
    registerStatusNotifierTypes();
    adaptor_ = new StatusNotifierItemAdaptor(this);
    new StatusNotifierProperties(this, adaptor_);
    menu_ = new DBusMenuExporter(menu, connection_, menuPath(), this);
}

StatusNotifierItem::~StatusNotifierItem() {
    // Only an item that was shown owns the path. Unregistering after a failed show() could take
    // away another object's registration on the same connection.
    if (shown_)
        connection_.unregisterObject(itemPath());
}

bool StatusNotifierItem::show() {
    if (shown_)
        return true;
    // The menu is checked first because the item's Menu property points hosts to it. A failure
    // leaves shown_ false, so show() can be called again.
    if (!menu_->isRegistered() || !connection_.registerObject(itemPath(), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDBus) << "could not put the tray item on the bus";
        return false;
    }
    shown_ = true;
    watcher_ = new QDBusServiceWatcher(QLatin1String(kWatcherService), connection_,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    // This fires only when a watcher appears later; the direct call below serves the one that may
    // already be there.
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
                                       QLatin1String(kWatcherInterface), QStringLiteral("RegisterStatusNotifierItem"));
    // Given a bus name instead of a path, the watcher expects the item at the conventional path
    // that itemPath() returns.
    call << connection_.baseService();
    // Does not wait, so show() returns true even when no watcher answers; the service watcher
    // registers the item once one turns up.
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* answer) {
        if (answer->isError())
            qCWarning(lcDBus) << "the watcher refused the tray item:" << answer->error().message();
        answer->deleteLater();
    });
}

bool StatusNotifierItem::leaveMenuToCaller() {
    if (!calledFromDBus() || !menu_->readBy(message().service()))
        return false;
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("The item is a menu: show the menu."));
    return true;
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    emit adaptor_->NewTitle();
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    icon_ = icon;
    pixmaps_.reset();
    emit adaptor_->NewIcon();
}

QString StatusNotifierItem::menuClickToken() const {
    const std::optional<uint> time = menu_->clickTime();
    return time ? ::menuClickToken(*time) : QString();
}

const StatusNotifierPixmaps& StatusNotifierItem::iconPixmaps() {
    if (!pixmaps_)
        pixmaps_ = statusNotifierPixmaps(icon_, iconSides());
    return *pixmaps_;
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (text == toolTip_)
        return;
    toolTip_ = text;
    emit adaptor_->NewToolTip();
}

#include "StatusNotifierItem.moc"
