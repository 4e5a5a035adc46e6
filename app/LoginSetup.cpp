// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LoginSetup.h"

#include "Preferences.h"
#include "Text.h"
#include "platform/LoginItem.h"
#include "ui/Alert.h"

// Registers the app to start at login once, at first launch, and lets the user toggle that later.
// The "did set up" flag has to be saved before registration; if saving does not succeed at once,
// waitingForFlag_ defers it to the preferences' stored signal.
LoginSetup::LoginSetup(Preferences& preferences, LoginItem* loginItem, QObject* parent)
    : QObject(parent), preferences_(preferences), loginItem_(loginItem) {
    connect(&preferences_, &Preferences::stored, this, [this] {
        if (!waitingForFlag_)
            return;
        waitingForFlag_ = false;
        registerWhenNoEntry();
    });
}

bool LoginSetup::isEnabled() const {
    return loginItem_ && loginItem_->status() == LoginItem::Status::enabled;
}

void LoginSetup::setUpAtFirstLaunch() {
    if (!preferences_.readable() || preferences_.didSetupLogin())
        return;
    if (preferences_.setDidSetupLogin(true).saved())
        registerWhenNoEntry();
    else
        waitingForFlag_ = true;
}

void LoginSetup::registerWhenNoEntry() {
    // Only a missing entry is filled in; any other status is left as it is.
    if (!loginItem_ || loginItem_->status() != LoginItem::Status::notRegistered)
        return;
    loginItem_->registerItem(nullptr);
    emit enabledChanged(isEnabled());
}

void LoginSetup::toggle() {
    if (!loginItem_) {
        emit enabledChanged(false);
        return;
    }
    QString reason;
    const bool done = loginItem_->status() == LoginItem::Status::enabled ? loginItem_->unregisterItem(&reason)
                                                                         : loginItem_->registerItem(&reason);
    if (!done)
        Alert::fromError(L("Start bei Anmeldung konnte nicht geändert werden"), reason).exec();
    // Sent after a failure too, with the status read anew, so listeners show the real state rather
    // than the wished one.
    emit enabledChanged(isEnabled());
}
