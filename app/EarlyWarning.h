// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Forecast.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The early warning: posted when red (or full, when the level is already red) is reached within
// 26 hours by the forecast, unless free space falls now only as it does every day or week (and
// the pattern's lows do not cross the line within 26 hours either). It names a future crossing,
// so at or below its line there is none. One per event: the first, then one more only after 12
// hours or once the time left has halved while at least 2 hours are left; never more than 2 for
// one crossing, nor more than 3 within a day. A pattern's dip announced that stayed above the
// line ends its event: a later dip forecast to cross is announced once more.

// What the policy remembers between checks; held by whoever runs the checks.
struct EarlyWarningMemory {
    std::optional<std::int64_t> postedAt; // Unix seconds of the last early warning
    std::int64_t secondsLeftThen = 0;     // the time left it announced
    // The event: the line warned about (bytes; -1 unknown), how many early warnings it had,
    // whether one of them was for a halved time, and the last check at which it was due.
    std::int64_t lineBytes = -1;
    int postedForLine = 0;
    bool halvedPosted = false;
    std::optional<std::int64_t> dueAt;
    bool duringPattern = false;              // the last one came while a pattern's lows were followed
    bool lineReached = false;                // free space came to the line since the event's first early warning
    std::array<std::int64_t, 3> lastPosts{}; // the last three, for the daily cap (0: none)
};

struct EarlyWarningDecision {
    bool post = false;
    std::int64_t seconds = 0;  // time until the threshold below
    double thresholdGB = 0;    // the red threshold, or what counts as full
    EarlyWarningMemory memory; // to keep for the next check
};

// Decides for one check at `now` (Unix seconds) with free space `freeBytes`.
EarlyWarningDecision decideEarlyWarning(const Forecast& forecast, std::int64_t freeBytes, double redGB,
                                        std::int64_t now, const EarlyWarningMemory& memory);

// "⏳ Speicher bald knapp"
QString earlyWarningTitle();
// "Bei gleichbleibendem Verbrauch sind in etwa 5 Stunden weniger als 50,0 GB frei."
QString earlyWarningBody(const EarlyWarningDecision& decision);

Q_DECLARE_METATYPE(EarlyWarningDecision)
