// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Desktop notifications. Posting never blocks: the answer of the service arrives later.
class Notifier : public QObject {
    Q_OBJECT
public:
    enum class Urgency : unsigned char { low = 0, normal = 1, critical = 2 };

    struct Message {
        QString identifier; // a newer message with the same identifier replaces the older one
        QString title;
        QString body;
        Urgency urgency = Urgency::normal;
        QString soundName;
        QString actionTitle; // label of the click (the default action) where the server shows one
    };

    using QObject::QObject;

    // Shows `message`; when notifications are not allowed (no service), `notAllowed` runs on
    // the main thread instead.
    virtual void post(const Message& message, std::function<void()> notAllowed) = 0;

signals:
    // The user clicked (invoked the default action of) one of our notifications. `activationToken`
    // lets the window that the click opens take the focus; empty when the server sent none.
    void activated(const QString& identifier, const QString& activationToken);
};
