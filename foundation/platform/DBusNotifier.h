// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Notifier.h"

#include <QDBusConnection>
#include <QHash>

#include <deque>

class QDBusMessage;
class QDBusPendingCall;

// Notifications through org.freedesktop.Notifications. Notifications are allowed when that name
// has an owner on the bus or the bus can start a server for it; the post then starts it. Every
// call is asynchronous, and posts go out one after the other so that a newer message can replace
// the notification of an older one with the same identifier. Clicks count only when they come from
// the server that issued the notification, and so does the activation token it sends just before.
class DBusNotifier final : public Notifier {
    Q_OBJECT
public:
    // On the session bus.
    explicit DBusNotifier(QObject* parent = nullptr);
    explicit DBusNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    void post(const Message& message, std::function<void()> notAllowed) override;

private slots:
    void activationToken(uint id, const QString& token, const QDBusMessage& signal);
    void actionInvoked(uint id, const QString& action, const QDBusMessage& signal);
    void notificationClosed(uint id, uint reason, const QDBusMessage& signal);

private:
    struct Pending {
        Message message;
        std::function<void()> notAllowed;
    };

    void sendNext();
    void sendIfActivatable();
    void send(const QString& owner);
    void adopt(const QString& owner);
    void finish(bool shown);
    // Runs `handle` with the answer to `call` from the event loop, whatever becomes of the call.
    void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> handle);

    QDBusConnection bus_;
    std::deque<Pending> queue_;
    bool busy_ = false;
    // Unique bus name of the server that gave out the ids below.
    QString owner_;
    // Identifier → id of its notification while the server still shows it.
    QHash<QString, uint> shown_;
    // Every id the server gave out for us → its identifier.
    QHash<uint, QString> issued_;
    // Id → the activation token sent for the click that follows.
    QHash<uint, QString> tokens_;
};
