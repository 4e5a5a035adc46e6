// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "History.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Generated traces of free space: a check every `step` seconds over `days` days up to `end`, the
// free space given by `freeAt(unixTime)` plus a small deterministic jitter (files come
// and go between checks). Shared by the forecast tests and the chart test.
namespace traces {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr double GB = 1e9;
constexpr std::int64_t kTotal = 500'000'000'000;
// Midnight UTC, so that a time of day reads plainly in the traces.
constexpr std::int64_t kEnd = 1'767'225'600 + 18 * kHour;

inline std::vector<HistoryRow> trace(double days, const std::function<double(double)>& freeAt, std::int64_t end = kEnd,
                                     std::int64_t step = 300, double jitterGB = 0.3) {
    std::vector<HistoryRow> rows;
    const std::int64_t start = end - static_cast<std::int64_t>(days * kDay);
    std::uint32_t seed = 12345;
    for (std::int64_t t = start; t <= end; t += step) {
        seed = seed * 1664525u + 1013904223u;
        const double jitter = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 2 * jitterGB * GB;
        const double value = std::clamp(freeAt(static_cast<double>(t)) + jitter, 0.0, double(kTotal));
        rows.push_back(HistoryRow{t, static_cast<std::int64_t>(value), kTotal, false});
    }
    return rows;
}

// Free space in a daily cycle: from 08:00 it falls `depthGB` over 10 hours, from 20:00 it comes
// back over two hours; `shiftHours` moves the cycle later. Times are UTC.
inline double dailyCycle(double unixTime, double depthGB, double shiftHours = 0) {
    const double h = std::fmod(unixTime - shiftHours * kHour, double(kDay)) / kHour;
    if (h < 8)
        return 0;
    if (h < 18)
        return -depthGB * GB * (h - 8) / 10;
    if (h < 20)
        return -depthGB * GB;
    if (h < 22)
        return -depthGB * GB * (22 - h) / 2;
    return 0;
}

} // namespace traces
