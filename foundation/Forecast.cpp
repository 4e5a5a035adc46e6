// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Forecast.h"

#include <algorithm>
#include <cmath>
#include <vector>

// How the forecast decides.
//
// 1. Cleanups are steps. The series is rebuilt from its differences: every change from one row to
//    the next counts, except the rise into a row marked cleanup (Halvory freed that space) and
//    any change across a row whose total differs (another volume). What is left is the use of
//    space alone, so the decline before and after a cleanup reads as one line.
// 2. The long-term rate compares the series with itself 24 hours earlier, once an hour over the
//    last week, and takes the median of those day-over-day changes. A pattern that repeats every
//    day cancels out (each point is compared with the same time of day), and a one-off step that
//    is not marked (a large download deleted again) moves only a few of the 168 pairs.
// 3. The short-term rate is the change over the last 6 hours. It is compared with the change
//    over the same 6 hours on each of the last 7 days (and, as days vary, with those windows
//    shifted up to 2 hours either way; the steepest median counts). What goes beyond that usual
//    change, by more than 3 median absolute deviations of the days and more than 50 MB an hour,
//    is a new fill, and its excess is added to the long-term rate: a fast fill is seen within
//    hours even when the days before were flat. A fall that the days before show as well is the
//    daily pattern: it is flagged as recurring and left to the long-term rate, which is why "now"
//    at the bottom of a daily fall is no decline.
// 4. The next level down is yellow, red or full; the time is the free space above its threshold
//    divided by the rate. A rate that needs more than a year, or no fall at all, is no decline.
//    With less than 24 hours of history there is no day to compare with, so no forecast.

namespace {

constexpr double kHour = 3600.0;
constexpr std::int64_t kDaySeconds = 24 * 3600;
constexpr int kWeekDays = 7;
constexpr double kShortWindow = 6 * kHour;
constexpr double kNewFillFloor = 50e6; // bytes per hour
constexpr std::int64_t kHorizon = 365 * kDaySeconds;

// The use of space over time: cleanups and volume changes taken out (step 1).
struct Usage {
    std::vector<double> times;
    std::vector<double> values;

    double at(double t) const {
        if (t <= times.front())
            return values.front();
        if (t >= times.back())
            return values.back();
        const auto upper = std::upper_bound(times.begin(), times.end(), t);
        const std::size_t i = static_cast<std::size_t>(upper - times.begin());
        const double t0 = times[i - 1], t1 = times[i];
        if (t1 <= t0)
            return values[i];
        return values[i - 1] + (values[i] - values[i - 1]) * (t - t0) / (t1 - t0);
    }
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2)
        return upper;
    return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper) / 2;
}

double medianAbsoluteDeviation(const std::vector<double>& v, double centre) {
    std::vector<double> deviations;
    deviations.reserve(v.size());
    for (double x : v)
        deviations.push_back(std::abs(x - centre));
    return median(std::move(deviations));
}

} // namespace

std::int64_t fullBytes(double redGB) {
    return redGB > 1.0 ? std::int64_t{1'000'000'000} : 0;
}

std::int64_t secondsUntil(const Forecast& forecast, std::int64_t freeBytes, std::int64_t thresholdBytes) {
    if (forecast.kind == Forecast::Kind::notEnoughData || !(forecast.bytesPerHour < 0))
        return -1;
    if (freeBytes <= thresholdBytes)
        return 0;
    const double seconds = static_cast<double>(freeBytes - thresholdBytes) / -forecast.bytesPerHour * kHour;
    return seconds > 1e15 ? std::int64_t{1'000'000'000'000'000} : static_cast<std::int64_t>(std::llround(seconds));
}

Forecast forecastFrom(std::span<const HistoryRow> history, const HistoryRow& now, double yellowGB, double redGB) {
    Forecast result;
    // Only the last eight days and six hours are read; older rows cannot change the answer.
    const double tNow = static_cast<double>(now.time);
    const double reach = (kWeekDays + 1) * static_cast<double>(kDaySeconds) + kShortWindow + 2 * kHour;
    const auto end = std::upper_bound(history.begin(), history.end(), now.time,
                                      [](std::int64_t t, const HistoryRow& r) { return t < r.time; });
    if (history.begin() == end || static_cast<double>(now.time - history.front().time) < kDaySeconds)
        return result;
    auto begin = std::lower_bound(history.begin(), end, tNow - reach,
                                  [](const HistoryRow& r, double t) { return static_cast<double>(r.time) < t; });
    if (begin != history.begin())
        --begin; // the row before the window, for the interpolation at its edge

    Usage usage;
    const std::size_t count = static_cast<std::size_t>(end - begin) + 1;
    usage.times.reserve(count);
    usage.values.reserve(count);
    const HistoryRow* previous = nullptr;
    double value = 0;
    const auto add = [&](const HistoryRow& row) {
        if (previous) {
            const double change = static_cast<double>(row.freeBytes - previous->freeBytes);
            const bool cleanupStep = row.cleanup && change > 0;
            if (!cleanupStep && row.totalBytes == previous->totalBytes)
                value += change;
        }
        usage.times.push_back(static_cast<double>(row.time));
        usage.values.push_back(value);
        previous = &row;
    };
    for (auto it = begin; it != end; ++it)
        add(*it);
    add(now);
    const double first = usage.times.front();

    // Step 2: the median day-over-day change, once an hour over the last week.
    std::vector<double> daily;
    for (int h = 0; h < kWeekDays * 24; ++h) {
        const double t = tNow - h * kHour;
        if (t - kDaySeconds < first)
            break;
        daily.push_back(usage.at(t) - usage.at(t - kDaySeconds));
    }
    const double longRate = median(daily) / 24.0; // bytes per hour

    // Step 3: the last six hours against the same hours of the days before.
    const auto fallOver = [&](double t) { return (usage.at(t) - usage.at(t - kShortWindow)) / 6.0; };
    const double shortRate = fallOver(tNow);
    double usual = longRate;
    double spread = 0;
    bool haveDays = false;
    for (int shift = -2; shift <= 2; ++shift) {
        std::vector<double> days;
        for (int k = 1; k <= kWeekDays; ++k) {
            const double t = tNow - k * static_cast<double>(kDaySeconds) + shift * kHour;
            if (t - kShortWindow < first || t > tNow)
                break;
            days.push_back(fallOver(t));
        }
        if (days.empty())
            continue;
        const double centre = median(days);
        if (!haveDays || centre < usual) {
            usual = centre;
            spread = medianAbsoluteDeviation(days, centre);
        }
        haveDays = true;
    }
    const double excess = shortRate - usual;
    const bool newFill = excess < -std::max(kNewFillFloor, 3 * spread);
    result.bytesPerHour = longRate + (newFill ? excess : 0.0);
    result.recurring = !newFill && shortRate < longRate - kNewFillFloor && usual < longRate - kNewFillFloor;

    // Step 4: the next level down and when it is reached.
    const double freeGB = static_cast<double>(now.freeBytes) / 1e9;
    std::int64_t threshold;
    if (redGB > freeGB) {
        result.level = ForecastLevel::full;
        threshold = fullBytes(redGB);
    } else if (yellowGB > freeGB) {
        result.level = ForecastLevel::red;
        threshold = static_cast<std::int64_t>(std::llround(redGB * 1e9));
    } else {
        result.level = ForecastLevel::yellow;
        threshold = static_cast<std::int64_t>(std::llround(yellowGB * 1e9));
    }
    result.kind = Forecast::Kind::reaches;
    const std::int64_t seconds = secondsUntil(result, now.freeBytes, threshold);
    if (seconds < 0 || seconds > kHorizon) {
        result.kind = Forecast::Kind::noDecline;
        return result;
    }
    result.seconds = seconds;
    return result;
}
