// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DBusNotifier.h"

#include "AppId.h"
#include "Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A server that does not answer by then counts as absent; one the bus starts first gets as long
// as the bus gives it to start.
constexpr int kCallTimeoutMs = 10000;
constexpr int kStartTimeoutMs = 30000;

QDBusMessage busCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return call;
}

} // namespace

DBusNotifier::DBusNotifier(QObject* parent) : DBusNotifier(QDBusConnection::sessionBus(), parent) {}

DBusNotifier::DBusNotifier(const QDBusConnection& bus, QObject* parent) : Notifier(parent), bus_(bus) {
    // From any sender: each signal is checked against the server that gave out our ids.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActivationToken"), this,
                 SLOT(activationToken(uint, QString, QDBusMessage)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

void DBusNotifier::post(const Message& message, std::function<void()> notAllowed) {
    queue_.push_back({message, std::move(notAllowed)});
    if (!busy_)
        sendNext();
}

// Asks the bus who owns the service name. With no owner, a server the bus can start on demand
// (XFCE's and MATE's, or any at login before the desktop's own is up) counts as present too:
// the post itself then starts it.
void DBusNotifier::sendNext() {
    if (queue_.empty()) {
        busy_ = false;
        return;
    }
    busy_ = true;
    whenAnswered(bus_.asyncCall(busCall(QStringLiteral("GetNameOwner"), {kService}), kCallTimeoutMs),
                 [this](const QDBusPendingCall& answer) {
                     const QDBusPendingReply<QString> owner = answer;
                     if (!owner.isError() && owner.value().startsWith(QLatin1Char(':')))
                         send(owner.value());
                     else
                         sendIfActivatable();
                 });
}

void DBusNotifier::sendIfActivatable() {
    whenAnswered(bus_.asyncCall(busCall(QStringLiteral("ListActivatableNames"), {}), kCallTimeoutMs),
                 [this](const QDBusPendingCall& answer) {
                     const QDBusPendingReply<QStringList> names = answer;
                     if (names.isError() || !names.value().contains(kService))
                         finish(false);
                     else
                         send(QString());
                 });
}

// Sends the front message to `owner` (a unique name) itself, so it reaches the server just asked
// about or nobody. An empty `owner` sends to the service name and lets the bus start the server;
// whoever answers is the server from then on.
void DBusNotifier::send(const QString& owner) {
    if (!owner.isEmpty())
        adopt(owner);
    const Message& message = queue_.front().message;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(message.urgency)));
    if (!message.soundName.isEmpty())
        hints.insert(QStringLiteral("sound-name"), message.soundName);
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kAppId)); // the server shows our name and icon
    QStringList actions;
    if (!message.actionTitle.isEmpty())
        actions << kDefaultAction << message.actionTitle;

    QDBusMessage call =
        QDBusMessage::createMethodCall(owner.isEmpty() ? kService : owner, kPath, kInterface, QStringLiteral("Notify"));
    call.setAutoStartService(owner.isEmpty());
    call << QStringLiteral("Halvory") << (owner.isEmpty() ? 0u : shown_.value(message.identifier, 0u))
         << QString::fromLatin1(kAppId) << message.title << message.body << actions << hints << -1;
    whenAnswered(bus_.asyncCall(call, owner.isEmpty() ? kStartTimeoutMs : kCallTimeoutMs),
                 [this, identifier = message.identifier](const QDBusPendingCall& answer) {
                     const QDBusPendingReply<uint> id = answer;
                     const QString server = id.reply().service();
                     if (id.isError() || !server.startsWith(QLatin1Char(':'))) {
                         qCWarning(lcDBus) << "Notify refused:" << id.error().name() << id.error().message();
                         finish(false);
                         return;
                     }
                     adopt(server);
                     issued_.insert(id.value(), identifier);
                     shown_.insert(identifier, id.value());
                     finish(true);
                 });
}

void DBusNotifier::adopt(const QString& owner) {
    if (owner == owner_)
        return;
    // Ids of another server mean nothing to this one.
    owner_ = owner;
    shown_.clear();
    issued_.clear();
    tokens_.clear();
}

// A call that could not even be sent (no bus) comes back finished and would never make a
// watcher signal: it is answered from the event loop as well.
void DBusNotifier::whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> handle) {
    if (call.isFinished()) {
        QMetaObject::invokeMethod(
            this, [call, handle = std::move(handle)] { handle(call); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handle = std::move(handle)](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                handle(*answer);
            });
}

void DBusNotifier::finish(bool shown) {
    Pending done = std::move(queue_.front());
    queue_.pop_front();
    sendNext();
    if (!shown && done.notAllowed)
        done.notAllowed();
}

// Sent just before ActionInvoked (any action): kept for that click only.
void DBusNotifier::activationToken(uint id, const QString& token, const QDBusMessage& signal) {
    if (owner_.isEmpty() || signal.service() != owner_ || !issued_.contains(id))
        return;
    tokens_.insert(id, token);
}

void DBusNotifier::actionInvoked(uint id, const QString& action, const QDBusMessage& signal) {
    if (owner_.isEmpty() || signal.service() != owner_)
        return;
    const QString token = tokens_.take(id); // one click, one token
    if (action != kDefaultAction)
        return;
    const auto identifier = issued_.constFind(id);
    if (identifier != issued_.constEnd())
        emit activated(*identifier, token);
}

void DBusNotifier::notificationClosed(uint id, uint, const QDBusMessage& signal) {
    if (owner_.isEmpty() || signal.service() != owner_)
        return;
    tokens_.remove(id);
    const auto identifier = issued_.constFind(id);
    if (identifier != issued_.constEnd() && shown_.value(*identifier) == id)
        shown_.remove(*identifier); // the next message with this identifier starts afresh
}
