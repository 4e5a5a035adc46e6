// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "History.h"

#include <cstdint>
#include <span>

// The next level down from the current free space, as the forecast names it.
enum class ForecastLevel { yellow, red, full };

// "Full" is less than 1 GB free: below that, programs start to fail. With a red threshold at or
// below that, it is nothing free at all.
std::int64_t fullBytes(double redGB);

struct Forecast {
    enum class Kind {
        notEnoughData, // less than 24 hours of history
        noDecline,     // free space does not fall, or not within a year
        reaches,       // `level` is reached in `seconds`
    };
    Kind kind = Kind::notEnoughData;
    ForecastLevel level = ForecastLevel::yellow;
    std::int64_t seconds = 0;
    // The rate the forecast runs at, in bytes per hour; negative when free space falls.
    double bytesPerHour = 0;
    // Free space falls now, but only as it fell at this time on the days before, or on this
    // weekday in the weeks before, and came back: a pattern, left out of the rate. An early
    // warning must not fire on it, unless the pattern's lows fall (below).
    bool recurring = false;
    // Where free space dips and recovers every day or week and the lows fall: the next low is
    // due `nextLowIn` seconds from now at `nextLowBytes` free, each later one `lowFallPerPeriod`
    // bytes lower, every `lowPeriod` seconds. `lowPeriod` 0: no falling lows to follow.
    std::int64_t lowPeriod = 0;
    std::int64_t nextLowIn = 0;
    double nextLowBytes = 0;
    double lowFallPerPeriod = 0;
};

// When free space falls below `thresholdBytes`, counted from `freeBytes` now: at the forecast's
// rate, or when a falling low of its pattern crosses it, whichever comes first; -1 when neither.
std::int64_t secondsUntil(const Forecast& forecast, std::int64_t freeBytes, std::int64_t thresholdBytes);

// The same by the pattern's lows alone; -1 when it has no falling lows.
std::int64_t secondsUntilLow(const Forecast& forecast, std::int64_t thresholdBytes);

// The forecast from the history (time order) and the current check. Rows later than the check
// (a clock set back) are left out. Thresholds are in decimal GB, compared strictly.
Forecast forecastFrom(std::span<const HistoryRow> history, const HistoryRow& now, double yellowGB, double redGB);
