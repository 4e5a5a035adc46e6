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
    // Free space falls now, but only as it fell at this time on the days before and came back:
    // a daily pattern, left out of the rate. An early warning must not fire on it.
    bool recurring = false;
};

// When free space falls below `thresholdBytes` at the forecast's rate, counted from `freeBytes`
// now; -1 when it does not fall.
std::int64_t secondsUntil(const Forecast& forecast, std::int64_t freeBytes, std::int64_t thresholdBytes);

// The forecast from the history (time order) and the current check. Rows later than the check
// (a clock set back) are left out. Thresholds are in decimal GB, compared strictly.
Forecast forecastFrom(std::span<const HistoryRow> history, const HistoryRow& now, double yellowGB, double redGB);
