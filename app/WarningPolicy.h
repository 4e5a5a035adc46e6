// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Clock.h"
#include "Level.h"

#include <QDateTime>

// When a warning is due, as plain functions of their inputs: no tray, no file, no clock.

// Free space equal to a threshold is not below it.
Level classify(double freeGB, double yellowGB, double redGB);

// A warning level that outlasts this many seconds since the last warning is told again.
inline constexpr double kReminderSeconds = 14400.0;

// What the policy remembers between checks.
struct WarningMemory {
    Level level = Level::ok;
    QDateTime lastWarned = distantPast();
    bool operator==(const WarningMemory&) const = default;
};

struct WarningStep {
    bool warn = false;
    WarningMemory memory; // what to remember after this check
};

// A check found `level` at `now`: warn when the level got worse, or as a reminder when a warning
// level outlasted kReminderSeconds since the last warning; back at ok, the last warning is
// forgotten.
WarningStep nextWarning(const WarningMemory& before, Level level, const QDateTime& now);
