// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EarlyWarning.h"

#include "ForecastText.h"
#include "Format.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

namespace {

// A day's notice, and two hours besides: a forecast a little late still warns a day ahead.
constexpr std::int64_t kWithin = 26 * 3600;
constexpr std::int64_t kQuietFor = 12 * 3600;
constexpr std::int64_t kHalvedAtLeast = 2 * 3600;
constexpr int kPerLine = 2;
constexpr std::int64_t kDay = 24 * 3600;
// Not due for this long: whatever comes next is a new event.
constexpr std::int64_t kEventLapse = 24 * 3600;
// A crossing named this much later than the one announced is another one.
constexpr std::int64_t kLaterCrossing = 12 * 3600;

} // namespace

EarlyWarningDecision decideEarlyWarning(const Forecast& forecast, std::int64_t freeBytes, double redGB,
                                        std::int64_t now, const EarlyWarningMemory& memory) {
    EarlyWarningDecision decision;
    decision.memory = memory;
    const bool alreadyRed = redGB > static_cast<double>(freeBytes) / 1e9;
    const std::int64_t threshold = alreadyRed ? fullBytes(redGB) : static_cast<std::int64_t>(std::llround(redGB * 1e9));
    decision.thresholdGB = static_cast<double>(threshold) / 1e9;
    decision.seconds = secondsUntil(forecast, freeBytes, threshold);
    if (memory.postedAt && freeBytes <= memory.lineBytes)
        decision.memory.lineReached = true;
    // At or below the line there is no crossing left to foretell: the regular warnings speak.
    if (freeBytes <= threshold || decision.seconds < 0 || decision.seconds > kWithin)
        return decision;
    if (forecast.recurring) {
        const std::int64_t byLows = secondsUntilLow(forecast, threshold);
        if (byLows < 0 || byLows > kWithin)
            return decision;
    }

    EarlyWarningMemory& m = decision.memory;
    // A new event: nothing posted yet, the line below was crossed (red, now full), or nothing was
    // due for a day. Free space back above the line it crossed is still the same event.
    const bool lowerLine = m.lineBytes >= 0 && threshold < m.lineBytes;
    const bool lapsed = m.dueAt && now - *m.dueAt > kEventLapse;
    // The dip of a pattern announced last did not reach the line, and the one named now is a later
    // dip: a new event, not a repeat of the old one.
    const std::int64_t announced = m.postedAt ? *m.postedAt + m.secondsLeftThen : 0;
    const bool renewed = m.postedAt && m.duringPattern && !m.lineReached && threshold == m.lineBytes &&
                         now > announced && now + decision.seconds - announced >= kLaterCrossing;
    const bool fresh = !m.postedAt || lowerLine || lapsed || renewed;
    if (fresh) {
        // A renewed announcement gets one notification, not a reminder besides.
        m.postedForLine = renewed && !lowerLine && !lapsed ? kPerLine - 1 : 0;
        m.halvedPosted = false;
        m.lineReached = false;
    }
    if (fresh || m.lineBytes < 0 || threshold < m.lineBytes)
        m.lineBytes = threshold;
    m.dueAt = now;
    if (m.postedForLine >= kPerLine)
        return decision;
    const auto inLastDay = std::count_if(m.lastPosts.begin(), m.lastPosts.end(),
                                         [now](std::int64_t t) { return t > 0 && t <= now && now - t < kDay; });
    if (inLastDay >= static_cast<long>(m.lastPosts.size()))
        return decision;
    // A clock set back since the last one counts as long ago: better one warning too many.
    const bool quietOver = !m.postedAt || now < *m.postedAt || now - *m.postedAt >= kQuietFor;
    const bool halved = m.postedAt && !m.halvedPosted && decision.seconds >= kHalvedAtLeast &&
                        decision.seconds * 2 <= m.secondsLeftThen;
    if (!fresh && !quietOver && !halved)
        return decision;
    if (!fresh && !quietOver)
        m.halvedPosted = true;
    decision.post = true;
    ++m.postedForLine;
    m.postedAt = now;
    m.duringPattern = forecast.lowPeriod > 0;
    m.secondsLeftThen = decision.seconds;
    std::rotate(m.lastPosts.begin(), m.lastPosts.begin() + 1, m.lastPosts.end());
    m.lastPosts.back() = now;
    return decision;
}

QString earlyWarningTitle() {
    return L("⏳ Speicher bald knapp");
}

QString earlyWarningBody(const EarlyWarningDecision& decision) {
    return L("Bei gleichbleibendem Verbrauch sind in etwa %@ weniger als %@ frei.")(forecastDuration(decision.seconds),
                                                                                    formatGB(decision.thresholdGB));
}
