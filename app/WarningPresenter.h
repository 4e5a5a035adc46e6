#pragma once

#include "StorageStatus.h"

#include <QObject>

class Alert;
class Notifier;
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

signals:
    void cleanupRequested();

private:
    void showFallbackAlert(bool red, const QString& title, const QString& body);

    Preferences& preferences_;
    Notifier* notifier_;
    Alert* warningAlert_ = nullptr; // the fallback alert of a warning while it is open
};
