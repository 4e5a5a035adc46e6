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
//    last week, and takes the median of those day-over-day changes; over the last three days too,
//    and the steeper counts, so a fill that speeds up is followed. A pattern that repeats every
//    day cancels out (each point is compared with the same time of day), and a one-off step that
//    is not marked (a large download deleted again) moves only a few of the pairs. A rate below
//    a ten-thousandth of the volume a day is none.
// 3. The last hours are compared with the change over the same 6 hours on each of the last 7
//    days (and, as days vary, with those windows shifted up to 2 hours either way; the steepest
//    median counts). A new fill is a fall beyond that usual fall, by more than 3 median absolute
//    deviations of the days and more than a thousandth of the volume an hour, carried by each of
//    the last three (or six) hours: a step that stops (a download, an unpacked archive) is no
//    fill until the fall goes on. Its excess is added to the long-term rate, so a fast fill is
//    seen within hours even when the days before were flat. A fall that the days before show as
//    well, or that the same hours of the same weekday took and recovered from in one of the last
//    4 weeks, is the pattern: it is flagged as recurring and left to the long-term rate. With
//    fewer than 3 days to compare with, there is no usual fall to go beyond, and the long-term
//    rate speaks alone.
// 4. The lows of a pattern: where free space dips and recovers every day (or else every week),
//    deeper than the trend alone explains, at about the same hour and depth, the lows of the last
//    days (weeks) are followed too. They fall at the long-term rate (more where the dips deepen),
//    and the next one may be as deep as the second deepest seen. When they fall, the time until a
//    low crosses a threshold is the forecast where it comes first: the daily mean may stay well
//    above a line that the next dips cross.
// 5. The next level down is yellow, red or full; the time is the free space above its threshold
//    divided by the rate, or the crossing of the lows. A time beyond a year, or no fall at all,
//    is no decline. With less than 24 hours of history there is no day to compare with, so no
//    forecast.

namespace {

constexpr double kHour = 3600.0;
constexpr double kDay = 24 * kHour;
constexpr double kWeek = 7 * kDay;
constexpr int kWeekDays = 7;
constexpr int kWeeksBack = 4;
constexpr int kFewestDays = 3;
constexpr double kShortWindow = 6 * kHour;
// Of an even share of a fill's fall, what each hour must carry: a step is carried by one.
constexpr double kEvenShare = 0.4;
constexpr double kVolumeShare = 0.001;    // of the volume, per hour: below that a fill is noise
constexpr double kSmallestDip = 3e9;      // bytes: a pattern shallower than this is noise
constexpr double kDipVolumeShare = 0.01;  // and so is one shallower than this share of the volume
constexpr double kSlowestFall = 1e-4;     // of the volume, per day
constexpr double kLeastLowFall = 1e9;     // bytes over the lows seen
constexpr double kPhaseSpread = 1.0 / 12; // of the period: how far the lows of a pattern stray in time
constexpr double kDepthSpread = 0.25;     // of the usual depth: how much its dips vary
constexpr std::size_t kDeeperRank = 1;    // the next low lies as deep as the second deepest seen
constexpr std::int64_t kHorizon = 365 * 24 * 3600;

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

    // The lowest point in [from, to], and when; the interpolated edges count too.
    std::pair<double, double> lowest(double from, double to) const {
        std::pair<double, double> low{at(from), from};
        if (at(to) < low.first)
            low = {at(to), to};
        const auto begin = std::upper_bound(times.begin(), times.end(), from);
        for (auto it = begin; it != times.end() && *it < to; ++it) {
            const double v = values[static_cast<std::size_t>(it - times.begin())];
            if (v < low.first)
                low = {v, *it};
        }
        return low;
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

struct Lows {
    double period = 0;
    double nextAt = 0;    // time of the next low
    double nextValue = 0; // in the units of the usage series
    double fallPerPeriod = 0;
};

// The median of the slopes between every two points more than `apart` from each other.
double theilSen(const std::vector<double>& times, const std::vector<double>& values, double apart) {
    std::vector<double> slopes;
    for (std::size_t i = 0; i < times.size(); ++i)
        for (std::size_t j = i + 1; j < times.size(); ++j)
            if (std::abs(times[i] - times[j]) > apart)
                slopes.push_back((values[i] - values[j]) / (times[i] - times[j]));
    return median(std::move(slopes));
}

// Step 4: the lows of a pattern of `period`, when they fall; period 0 when there is none.
// `trend` is the long-term rate in bytes per second (negative when free space falls).
Lows followLows(const Usage& usage, double tNow, double period, int blocks, double volume, double trend) {
    Lows none;
    const double first = usage.times.front();
    // The last low, and the lows one, two, ... periods before it, each the lowest point of the
    // period around its expected time.
    const auto [lastValue, lastAt] = usage.lowest(tNow - period, tNow);
    // A low in the last three hours may be a dip still on its way down: only finished ones count.
    const bool lastDone = lastAt < tNow - 3 * kHour;
    std::vector<double> times, values, depths;
    for (int k = lastDone ? 0 : 1; k <= blocks; ++k) {
        const double centre = lastAt - k * period;
        const double from = centre - period / 2, to = std::min(centre + period / 2, tNow);
        if (from < first)
            break;
        const auto [value, at] = k == 0 ? std::pair{lastValue, lastAt} : usage.lowest(from, to);
        const double before = usage.at(from), after = usage.at(to);
        // How deep the dip is beyond the straight line between the period's edges.
        const double line = before + (after - before) * (at - from) / std::max(1.0, to - from);
        times.push_back(at);
        values.push_back(value);
        depths.push_back(line - value);
    }
    if (times.size() < static_cast<std::size_t>(kFewestDays))
        return none;
    const double usualDepth = median(depths);
    if (usualDepth < std::max(kSmallestDip, kDipVolumeShare * volume))
        return none;
    // A pattern keeps its hour and its depth: lows at any time of the day (week), or dips of
    // any size, are a level that wanders instead.
    std::vector<double> phases;
    for (double t : times)
        phases.push_back(std::remainder(t - times.front(), period));
    if (medianAbsoluteDeviation(phases, median(phases)) > period * kPhaseSpread ||
        medianAbsoluteDeviation(depths, usualDepth) > usualDepth * kDepthSpread)
        return none;
    // The lows fall with the long-term rate, which the whole series measures better than a few
    // scattered lows can; dips that deepen besides show as a fall of the lows against that rate.
    const double base = std::min(trend, 0.0);
    std::vector<double> offsets;
    for (std::size_t i = 0; i < times.size(); ++i)
        offsets.push_back(values[i] - base * (times[i] - tNow));
    const double span = *std::max_element(times.begin(), times.end()) - *std::min_element(times.begin(), times.end());
    const auto scatterAbout = [&](double slope) {
        std::vector<double> intercepts;
        for (std::size_t i = 0; i < times.size(); ++i)
            intercepts.push_back(offsets[i] - slope * (times[i] - tNow));
        return intercepts;
    };
    double deepening = theilSen(times, offsets, period / 2);
    {
        // A deepening counts only when it is larger than the lows scatter about their line.
        const std::vector<double> intercepts = scatterAbout(deepening);
        const double centre = median(intercepts);
        if (!(deepening < 0) ||
            -deepening * span < std::max(kLeastLowFall, 3 * medianAbsoluteDeviation(intercepts, centre)))
            deepening = 0;
    }
    const double slope = base + deepening;
    if (!(slope < 0))
        return none;
    const std::vector<double> intercepts = scatterAbout(deepening);
    const double intercept = median(intercepts);
    Lows lows;
    lows.period = period;
    // The next low comes at the time of day (week) of the last finished one; one that is late
    // today is still due.
    lows.nextAt = times.front() + period;
    while (lows.nextAt < tNow - 3 * kHour)
        lows.nextAt += period;
    lows.nextAt = std::max(lows.nextAt, tNow);
    // Lows scatter about their line: the next one may lie as far below it as the deeper ones did.
    std::vector<double> below;
    for (double i : intercepts)
        below.push_back(intercept - i);
    std::sort(below.begin(), below.end());
    const double deeper = below[below.size() - 1 - std::min<std::size_t>(kDeeperRank, below.size() - 1)];
    lows.nextValue = intercept + slope * (lows.nextAt - tNow) - std::max(0.0, deeper);
    lows.fallPerPeriod = -slope * period;
    return lows;
}

} // namespace

std::int64_t fullBytes(double redGB) {
    return redGB > 1.0 ? std::int64_t{1'000'000'000} : 0;
}

std::int64_t secondsUntilLow(const Forecast& forecast, std::int64_t thresholdBytes) {
    if (forecast.kind == Forecast::Kind::notEnoughData || forecast.lowPeriod <= 0 || !(forecast.lowFallPerPeriod > 0))
        return -1;
    const double above = forecast.nextLowBytes - static_cast<double>(thresholdBytes);
    if (above < 0)
        return forecast.nextLowIn;
    const double periods = std::floor(above / forecast.lowFallPerPeriod) + 1;
    const double seconds = static_cast<double>(forecast.nextLowIn) + periods * static_cast<double>(forecast.lowPeriod);
    return seconds > 1e15 ? std::int64_t{1'000'000'000'000'000} : static_cast<std::int64_t>(std::llround(seconds));
}

std::int64_t secondsUntil(const Forecast& forecast, std::int64_t freeBytes, std::int64_t thresholdBytes) {
    if (forecast.kind == Forecast::Kind::notEnoughData)
        return -1;
    const std::int64_t byLows = secondsUntilLow(forecast, thresholdBytes);
    if (!(forecast.bytesPerHour < 0))
        return byLows < 0 ? -1 : (freeBytes <= thresholdBytes ? 0 : byLows);
    if (freeBytes <= thresholdBytes)
        return 0;
    const double seconds = static_cast<double>(freeBytes - thresholdBytes) / -forecast.bytesPerHour * kHour;
    const std::int64_t byRate =
        seconds > 1e15 ? std::int64_t{1'000'000'000'000'000} : static_cast<std::int64_t>(std::llround(seconds));
    return byLows < 0 ? byRate : std::min(byRate, byLows);
}

Forecast forecastFrom(std::span<const HistoryRow> history, const HistoryRow& now, double yellowGB, double redGB) {
    Forecast result;
    // Only the last four weeks and a day are read; older rows cannot change the answer.
    const double tNow = static_cast<double>(now.time);
    const double reach = kWeeksBack * kWeek + kDay + kShortWindow + 2 * kHour;
    const auto end = std::upper_bound(history.begin(), history.end(), now.time,
                                      [](std::int64_t t, const HistoryRow& r) { return t < r.time; });
    if (history.begin() == end || static_cast<double>(now.time - history.front().time) < kDay)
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
    const double volume = static_cast<double>(now.totalBytes);

    // Step 2: the median day-over-day change, once an hour over the last week.
    std::vector<double> daily;
    for (int h = 0; h < kWeekDays * 24; ++h) {
        const double t = tNow - h * kHour;
        if (t - kDay < first)
            break;
        daily.push_back(usage.at(t) - usage.at(t - kDay));
    }
    // A fill that speeds up shows in the last three days first: the steeper of the two counts.
    const double lastDays =
        median(std::vector<double>(daily.begin(), daily.begin() + std::min<std::ptrdiff_t>(daily.size(), 3 * 24)));
    double longRate = std::min(median(daily), lastDays) / 24.0; // bytes per hour
    // Slower than a ten-thousandth of the volume a day is the noise of files coming and going.
    if (std::abs(longRate) * 24 < kSlowestFall * volume)
        longRate = 0;

    // Step 3: the last hours against the same hours of the days and weeks before.
    const auto fallOver = [&](double t, double hours) { return (usage.at(t) - usage.at(t - hours * kHour)) / hours; };
    const double shortRate = fallOver(tNow, 6);
    const double floor = kVolumeShare * volume;
    double usual = longRate;
    double spread = 0;
    int daysSeen = 0;
    for (int shift = -2; shift <= 2; ++shift) {
        std::vector<double> days;
        for (int k = 1; k <= kWeekDays; ++k) {
            const double t = tNow - k * kDay + shift * kHour;
            if (t - kShortWindow < first || t > tNow)
                break;
            days.push_back(fallOver(t, 6));
        }
        if (days.size() < static_cast<std::size_t>(kFewestDays))
            continue;
        const double centre = median(days);
        if (!daysSeen || centre < usual) {
            usual = centre;
            spread = medianAbsoluteDeviation(days, centre);
        }
        daysSeen = std::max(daysSeen, static_cast<int>(days.size()));
    }
    // The level at t, averaged over the last three checks, so that a file that came and went
    // between two checks does not pass for a rate.
    const auto level = [&](double t) { return (usage.at(t) + usage.at(t - 300) + usage.at(t - 600)) / 3; };
    // A fall beyond the usual over the last `hours`, carried by every one of them. Where free
    // space usually rises at this hour, a day without the rise is no fall.
    const double usualFall = std::min(usual, 0.0);
    const auto sustainedFor = [&](int hours, double bar) {
        const double total = level(tNow) - level(tNow - hours * kHour) - usualFall * hours;
        if (!(total < -bar * hours))
            return false;
        for (int h = 0; h < hours; ++h) {
            const double hour = level(tNow - h * kHour) - level(tNow - (h + 1) * kHour) - usualFall;
            if (!(hour < -bar / 2 && hour < kEvenShare * total / hours))
                return false;
        }
        return true;
    };
    bool newFill = false;
    double excess = 0;
    if (daysSeen) {
        const double bar = std::max(floor, 3 * spread);
        for (const int hours : {6, 3})
            if (!newFill && sustainedFor(hours, bar)) {
                newFill = true;
                excess = (level(tNow) - level(tNow - hours * kHour)) / hours - usualFall;
            }
    }
    // A fall that a week before, or two, three or four, took at the same hours and recovered from.
    bool weekly = false;
    const double fallNow = usage.at(tNow) - usage.at(tNow - kShortWindow);
    if (fallNow < -floor * 6) {
        for (int k = 1; k <= kWeeksBack && !weekly; ++k)
            for (int shift = -2; shift <= 2 && !weekly; ++shift) {
                const double t = tNow - k * kWeek + shift * kHour;
                if (t - kShortWindow < first)
                    continue;
                const double fallThen = usage.at(t) - usage.at(t - kShortWindow);
                if (!(fallThen < fallNow / 2))
                    continue;
                // Recovered: back to within half the fall in the day after.
                double highest = usage.at(t);
                for (double s = t; s <= std::min(t + kDay, tNow); s += kHour / 4)
                    highest = std::max(highest, usage.at(s));
                weekly = highest >= usage.at(t - kShortWindow) + fallThen / 2;
            }
    }
    if (weekly)
        newFill = false;
    result.bytesPerHour = longRate + (newFill ? excess : 0.0);
    result.recurring = weekly || (daysSeen && !newFill && shortRate < longRate - floor && usual < longRate - floor);

    // Step 4: the lows of a daily pattern, or else of a weekly one.
    if (daysSeen) {
        Lows lows = followLows(usage, tNow, kDay, kWeekDays, volume, longRate / kHour);
        if (lows.period == 0)
            lows = followLows(usage, tNow, kWeek, kWeeksBack, volume, longRate / kHour);
        if (lows.period > 0) {
            result.lowPeriod = static_cast<std::int64_t>(lows.period);
            result.nextLowIn = static_cast<std::int64_t>(std::llround(lows.nextAt - tNow));
            result.nextLowBytes = static_cast<double>(now.freeBytes) + lows.nextValue - usage.values.back();
            result.lowFallPerPeriod = lows.fallPerPeriod;
        }
    }

    // Step 5: the next level down and when it is reached.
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
