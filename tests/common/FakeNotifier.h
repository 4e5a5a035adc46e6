// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Notifier.h"

#include <QMetaObject>
#include <QVector>

// Records every posted message. While `allowed` is off, each post is turned away as a desktop
// without a notification service would, answering later on the main thread.
class FakeNotifier final : public Notifier {
public:
    using Notifier::Notifier;

    bool allowed = true;
    QVector<Message> posted;
    int turnedAway = 0;

    void post(const Message& message, std::function<void()> notAllowed) override {
        posted.append(message);
        if (allowed)
            return;
        ++turnedAway;
        QMetaObject::invokeMethod(this, std::move(notAllowed), Qt::QueuedConnection);
    }

    // The user clicks the notification with `identifier`; the server hands over `activationToken`.
    void click(const QString& identifier, const QString& activationToken = QString()) {
        emit activated(identifier, activationToken);
    }
};
