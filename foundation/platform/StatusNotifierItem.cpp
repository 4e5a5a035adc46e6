// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusNotifierItem.h"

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
#include <QMenu>

namespace {

const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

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
    QList<StatusNotifierPixmap> iconPixmap() const {
        return statusNotifierPixmaps(item_->icon_, StatusNotifierItem::iconSides());
    }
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
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    void later(void (StatusNotifierItem::*signal)(QPoint), QPoint at) {
        QMetaObject::invokeMethod(
            item_, [item = item_, signal, at] { emit(item->*signal)(at); }, Qt::QueuedConnection);
    }

    StatusNotifierItem* item_;
};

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
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(const QString& id, QMenu* menu, QDBusConnection connection, QObject* parent)
    : QObject(parent), id_(id), title_(id), connection_(std::move(connection)) {
    registerStatusNotifierTypes();
    adaptor_ = new StatusNotifierItemAdaptor(this);
    menu_ = new DBusMenuExporter(menu, connection_, menuPath(), this);
}

StatusNotifierItem::~StatusNotifierItem() {
    if (shown_)
        connection_.unregisterObject(itemPath());
}

bool StatusNotifierItem::show() {
    if (shown_)
        return true;
    if (!menu_->isRegistered() || !connection_.registerObject(itemPath(), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDBus) << "could not put the tray item on the bus";
        return false;
    }
    shown_ = true;
    watcher_ = new QDBusServiceWatcher(QLatin1String(kWatcherService), connection_,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
                                       QLatin1String(kWatcherInterface), QStringLiteral("RegisterStatusNotifierItem"));
    call << connection_.baseService();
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
    emit adaptor_->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (text == toolTip_)
        return;
    toolTip_ = text;
    emit adaptor_->NewToolTip();
}

#include "StatusNotifierItem.moc"
