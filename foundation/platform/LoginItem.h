// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Start at login of the application itself.
class LoginItem {
public:
    // `disabled`: an entry is there but switched off, which is the user's answer; only the user
    // turns it on again.
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3, disabled = 4 };

    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // Each returns false and a reason the user can read when it fails.
    virtual bool registerItem(QString* error) = 0;
    virtual bool unregisterItem(QString* error) = 0;
};
