// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EarlyWarning.h"
#include "FolderGrowth.h"
#include "StorageStatus.h"

#include "platform/Notifier.h"

#include <QObject>

class Alert;
class Preferences;

// Tells the user of a warning that is due: a notification, or, where notifications are not
// allowed, an alert on the main thread. A click on a notification or the alert's second button
// asks for the cleanup window. Main thread only.
class WarningPresenter : public QObject {
    Q_OBJECT
public:
    // `notifier` may be null: then every warning is an alert.
    WarningPresenter(Preferences& preferences, Notifier* notifier, QObject* parent = nullptr);

public slots:
    // Composes the warning for the status's level (any level but red gets the yellow texts) and
    // hands it to the notifier. Returns at once; a fallback alert follows later.
    void present(const StorageStatus& status);
    // The early warning of the forecast, by the same way and in the same place as the others.
    void presentEarlyWarning(const EarlyWarningDecision& decision);
    // The newest growth list: the early and the red warning name its biggest grower while it is
    // younger than a day.
    void setGrowth(const GrowthReport& report);

signals:
    // The user asked for the cleanup window; `activationToken` (from the notification server, or
    // empty) lets it take the focus.
    void cleanupRequested(const QString& activationToken);

private:
    void post(const Notifier::Message& message, bool red);
    void showFallbackAlert(bool red, const QString& title, const QString& body);

    Preferences& preferences_;
    Notifier* notifier_;
    Alert* warningAlert_ = nullptr; // the fallback alert of a warning while it is open
    GrowthReport growth_;
};
