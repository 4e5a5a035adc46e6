#include "AppDelegate.h"

#include "Format.h"
#include "Settings.h"
#include "Text.h"
#include "platform/Notifier.h"
#include "ui/Alert.h"

// Composes the warning for `level` and hands it to the notifier; where notifications are not
// allowed, the fallback alert follows later on the main thread. Returns at once.
void AppDelegate::notify(Level level, double freeGB) {
    const bool red = level == Level::red;
    Notifier::Message message;
    message.identifier = QStringLiteral("ssd-warning");
    if (red) {
        message.title = L("🔴 SSD fast voll!");
        message.body = L("Nur noch %@ frei (unter %@). Bitte dringend Speicher freigeben.")(
            formatGB(freeGB), formatGB(Settings::redGB()));
        message.urgency = Notifier::Urgency::critical;
        message.soundName = QStringLiteral("dialog-warning");
    } else {
        message.title = L("🟡 SSD-Speicher wird knapp");
        message.body = L("Noch %@ frei (unter %@).")(formatGB(freeGB), formatGB(Settings::yellowGB()));
        message.urgency = Notifier::Urgency::normal;
        message.soundName = QStringLiteral("message-new-instant");
    }
    message.actionTitle = L("Speicher freigeben …");

    const QPointer<AppDelegate> self(this);
    auto fallback = [self, level, title = message.title, body = message.body] {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, level, title, body] { self->showFallbackAlert(level, title, body); },
                Qt::QueuedConnection);
    };
    if (services_.notifier)
        services_.notifier->post(message, std::move(fallback));
    else
        fallback();
}

// One warning alert at a time: a warning that comes while one is open (the timer keeps running
// under it) shows its texts in that alert instead of stacking a second one over it.
void AppDelegate::showFallbackAlert(Level level, const QString& title, const QString& body) {
    const AlertStyle style = level == Level::red ? AlertStyle::critical : AlertStyle::warning;
    if (warningAlert_) {
        warningAlert_->style = style;
        warningAlert_->messageText = title;
        warningAlert_->informativeText = body;
        warningAlert_->refresh();
        return;
    }
    Alert alert;
    alert.style = style;
    alert.messageText = title;
    alert.informativeText = body;
    alert.addButton(L("OK"));
    alert.addButton(L("Speicher freigeben …"));
    const QPointer<AppDelegate> self(this);
    warningAlert_ = &alert;
    const int answer = alert.runModal();
    if (!self)
        return;
    warningAlert_ = nullptr;
    if (answer == kAlertSecondButton)
        openCleanup();
}

// A click on any of our notifications opens the cleanup window, after the click's own handling.
void AppDelegate::listenToNotifications() {
    if (services_.notifier)
        connect(services_.notifier, &Notifier::activated, this, &AppDelegate::openCleanup,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}
