// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EarlyWarning.h"

#include "ForecastText.h"
#include "Format.h"
#include "Text.h"

#include <cmath>

namespace {

// Decides after a check whether an early warning is due, and words it. No state is held here: the
// decision carries the memory, which the caller keeps and passes to the next call. The body is
// worded from the decision alone.
constexpr std::int64_t kWithin = 24 * 3600;
constexpr std::int64_t kQuietFor = 12 * 3600;

} // namespace

EarlyWarningDecision decideEarlyWarning(const Forecast& forecast, std::int64_t freeBytes, double redGB,
                                        std::int64_t now, const EarlyWarningMemory& memory) {
    EarlyWarningDecision decision;
    decision.memory = memory;
    // With red at 50 GB and 40 GB free, red is already passed, so the time is counted to the full
    // mark instead.
    const bool alreadyRed = redGB > static_cast<double>(freeBytes) / 1e9;
    const std::int64_t threshold = alreadyRed ? fullBytes(redGB) : static_cast<std::int64_t>(std::llround(redGB * 1e9));
    decision.thresholdGB = static_cast<double>(threshold) / 1e9;
    decision.seconds = secondsUntil(forecast, freeBytes, threshold);
    // A negative time counts as never reaching the threshold; the memory goes back unchanged.
    if (forecast.recurring || decision.seconds < 0 || decision.seconds > kWithin)
        return decision;
    // A clock set back since the last one counts as long ago: better one warning too many.
    const bool quietOver = !memory.postedAt || now < *memory.postedAt || now - *memory.postedAt >= kQuietFor;
    // After a warning that announced 20 hours, 10 hours or less breaks the quiet period.
    const bool halved = memory.postedAt && decision.seconds * 2 <= memory.secondsLeftThen;
    if (!quietOver && !halved)
        return decision;
    decision.post = true;
    decision.memory.postedAt = now;
    decision.memory.secondsLeftThen = decision.seconds;
    return decision;
}

QString earlyWarningTitle() {
    return L("⏳ Speicher bald knapp");
}

QString earlyWarningBody(const EarlyWarningDecision& decision) {
    return L("Bei gleichbleibendem Verbrauch sind in etwa %@ weniger als %@ frei.")(forecastDuration(decision.seconds),
                                                                                    formatGB(decision.thresholdGB));
}
