// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WarningPresenter.h"

#include "Format.h"
#include "GrowthText.h"
#include "Preferences.h"
#include "Text.h"
#include "ui/Alert.h"

#include <QPointer>

WarningPresenter::WarningPresenter(Preferences& preferences, Notifier* notifier, QObject* parent)
    : QObject(parent), preferences_(preferences), notifier_(notifier) {
    // A click on any of our notifications opens the cleanup window, after the click's own handling.
    if (notifier_)
        connect(
            notifier_, &Notifier::activated, this,
            [this](const QString&, const QString& activationToken) { emit cleanupRequested(activationToken); },
            Qt::QueuedConnection);
}

void WarningPresenter::present(const StorageStatus& status) {
    const bool red = status.level == Level::red;
    Notifier::Message message;
    message.identifier = QStringLiteral("ssd-warning");
    if (red) {
        message.title = L("🔴 SSD fast voll!");
        message.body = L("Nur noch %@ frei (unter %@). Bitte dringend Speicher freigeben.")(
            formatGB(status.freeGB), formatGB(preferences_.redGB()));
        if (const QString grower = biggestGrowerLine(growth_, status.checkedAt.toSecsSinceEpoch()); !grower.isEmpty())
            message.body += QLatin1Char('\n') + grower;
        message.urgency = Notifier::Urgency::critical;
        message.soundName = QStringLiteral("dialog-warning");
    } else {
        message.title = L("🟡 SSD-Speicher wird knapp");
        message.body = L("Noch %@ frei (unter %@).")(formatGB(status.freeGB), formatGB(preferences_.yellowGB()));
        message.urgency = Notifier::Urgency::normal;
        message.soundName = QStringLiteral("message-new-instant");
    }
    message.actionTitle = L("Speicher freigeben …");
    post(message, red);
}

void WarningPresenter::presentEarlyWarning(const EarlyWarningDecision& decision) {
    Notifier::Message message;
    message.identifier = QStringLiteral("ssd-warning");
    message.title = earlyWarningTitle();
    message.body = earlyWarningBody(decision);
    if (const QString grower = biggestGrowerLine(growth_, QDateTime::currentSecsSinceEpoch()); !grower.isEmpty())
        message.body += QLatin1Char('\n') + grower;
    message.urgency = Notifier::Urgency::normal;
    message.soundName = QStringLiteral("message-new-instant");
    message.actionTitle = L("Speicher freigeben …");
    post(message, false);
}

void WarningPresenter::setGrowth(const GrowthReport& report) {
    growth_ = report;
}

// To the notifier, or to the fallback alert where it refuses (or there is none).
void WarningPresenter::post(const Notifier::Message& message, bool red) {
    const QPointer<WarningPresenter> self(this);
    auto fallback = [self, red, title = message.title, body = message.body] {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, red, title, body] { self->showFallbackAlert(red, title, body); },
                Qt::QueuedConnection);
    };
    if (notifier_)
        notifier_->post(message, std::move(fallback));
    else
        fallback();
}

// One warning alert at a time: a warning that comes while one is open (the timer keeps running
// under it) shows its texts in that alert instead of stacking a second one over it.
void WarningPresenter::showFallbackAlert(bool red, const QString& title, const QString& body) {
    const Alert::Icon icon = red ? Alert::Icon::critical : Alert::Icon::warning;
    if (warningAlert_) {
        warningAlert_->icon = icon;
        warningAlert_->text = title;
        warningAlert_->informativeText = body;
        warningAlert_->refresh();
        return;
    }
    Alert alert;
    alert.icon = icon;
    alert.text = title;
    alert.informativeText = body;
    alert.addButton(L("OK"), QDialogButtonBox::AcceptRole);
    alert.addButton(L("Speicher freigeben …"), QDialogButtonBox::ActionRole);
    const QPointer<WarningPresenter> self(this);
    warningAlert_ = &alert;
    const QDialogButtonBox::ButtonRole answer = alert.exec();
    if (!self)
        return;
    warningAlert_ = nullptr;
    if (answer == QDialogButtonBox::ActionRole)
        emit cleanupRequested(QString()); // from our own focused alert: no token needed
}
