// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WarningPolicy.h"

Level classify(double freeGB, double yellowGB, double redGB) {
    // Red goes first, as a value below red is normally below yellow too: with 20 and 10, 9.9 is
    // red, 10 is yellow.
    if (redGB > freeGB)
        return Level::red;
    if (yellowGB > freeGB)
        return Level::yellow;
    return Level::ok;
}

WarningStep nextWarning(const WarningMemory& before, Level level, const QDateTime& now) {
    WarningStep step;
    step.memory = before;
    step.memory.level = level;
    // Needs Level's values to rise with severity. Red easing to yellow is no worsening, so it only
    // waits for the reminder.
    if (static_cast<int>(before.level) < static_cast<int>(level))
        step.warn = true;
    else if (level == Level::ok)
        step.memory.lastWarned = distantPast();
    else
        step.warn = static_cast<double>(before.lastWarned.msecsTo(now)) / 1000.0 > kReminderSeconds;
    // A worsened level restarts the reminder's wait too.
    if (step.warn)
        step.memory.lastWarned = now;
    return step;
}
