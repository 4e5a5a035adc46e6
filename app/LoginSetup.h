// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class LoginItem;
class Preferences;

// Start at login: set up once at the first launch, and switched by the menu's command. An entry
// that is there but switched off is the user's answer: only that command turns it on again.
// Main thread only.
class LoginSetup : public QObject {
    Q_OBJECT
public:
    // `loginItem` may be null: then there is nothing to start at login.
    LoginSetup(Preferences& preferences, LoginItem* loginItem, QObject* parent = nullptr);

    bool isEnabled() const;

    // At the first launch (the flag not yet in the file) the flag goes first, so that a failed
    // registration is never tried again; then the program is registered when no entry exists at
    // all. Where the flag cannot be read, registering would override the user's choice at every
    // launch; where it cannot be stored yet, registering waits until it is.
    void setUpAtFirstLaunch();

public slots:
    // The menu's command: turns an enabled start off, anything else on; a failure is shown.
    void toggle();

signals:
    void enabledChanged(bool enabled);

private:
    void registerWhenNoEntry();

    Preferences& preferences_;
    LoginItem* loginItem_;
    bool waitingForFlag_ = false;
};
