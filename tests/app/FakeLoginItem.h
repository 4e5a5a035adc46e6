// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PreferenceText.h"
#include "Preferences.h"
#include "WholeFile.h"
#include "platform/LoginItem.h"

// A login-item service whose status the test sets. Registering turns it enabled and
// unregistering not registered, unless the test makes the calls fail. It remembers whether the
// first-run flag was already in the file when registration was asked for.
class FakeLoginItem final : public LoginItem {
public:
    Status current = Status::notRegistered;
    bool failing = false;
    // A status that stays whatever the calls do (say, approval never given).
    bool stuck = false;
    int registerCalls = 0;
    int unregisterCalls = 0;
    bool flagSetBeforeRegister = false;

    Status status() const override { return current; }

    bool registerItem(QString* error) override {
        ++registerCalls;
        QByteArray text;
        readWholeFile(Preferences::defaultPath(), &text);
        flagSetBeforeRegister = preferenceValue(text, "didSetupLogin") == QByteArray("true");
        return change(Status::enabled, error);
    }

    bool unregisterItem(QString* error) override {
        ++unregisterCalls;
        return change(Status::notRegistered, error);
    }

private:
    bool change(Status to, QString* error) {
        if (failing) {
            if (error)
                *error = QStringLiteral("the service said no");
            return false;
        }
        if (!stuck)
            current = to;
        return true;
    }
};
