// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TraceFamilies.h"

#include "SplitMix64.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Makes histories of free disk space by simulation, each family with its own shape of use. For
// each trace generateTraces seeds a fresh Random and make draws the family's parameters into a
// Disk. simulate then steps that disk through 35 days of five-minute checks, and make turns its
// samples into rows. One Random serves a whole trace, so a draw added, dropped or moved changes
// what follows in that trace, while the other traces keep their numbers.
constexpr double GB = 1e9;
constexpr std::int64_t kStep = 300;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr int kDays = 35;
// A Monday, midnight UTC.
constexpr std::int64_t kStart = 1'767'571'200;

// The same traces on every machine.
class Random : public SplitMix64 {
public:
    using SplitMix64::SplitMix64;
    double uniform(double lo = 0, double hi = 1) {
        // The shift keeps 53 bits, as many as a double holds exactly, and the divisor is 2^53, so
        // the factor runs from 0 to just under 1.
        return lo + (hi - lo) * static_cast<double>(next() >> 11) / 9007199254740992.0;
    }
    // Spreads evenly over ratios, not differences: from 0.5 to 15 half the draws lie below about
    // 2.7. Both bounds must be positive.
    double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
    bool chance(double p) { return uniform() < p; }
    double normal() {
        // The Box-Muller transform. The lower bound keeps log(0) out, and drawing u in a statement
        // of its own fixes the order of the two draws.
        const double u = std::max(1e-12, uniform());
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * uniform());
    }
};

// What every disk has: files that come and go between checks, and now and then a temporary file
// of a few GB held for some hours.
class Background {
public:
    explicit Background(Random& random) {
        for (int day = 0; day < kDays + 4; ++day)
            if (random.chance(0.6)) {
                const double at = static_cast<double>(kStart + day * kDay) + random.uniform(6, 22) * kHour;
                // The braces evaluate from left to right, which fixes the order of these draws. A
                // file made at 22:00 at the latest and held for five hours at most is gone by
                // 3:00, before the next can come at 6:00, so no two overlap.
                temp_.push_back({at, at + random.uniform(1, 5) * kHour, random.uniform(0.5, 3) * GB});
            }
    }
    double at(double t, Random& random) const {
        // Drawn anew at each call, so the result is not a function of t alone: simulate calls this
        // once per step, in order.
        double v = random.uniform(-0.2, 0.2) * GB;
        for (const Temp& temp : temp_)
            if (t >= temp.from && t < temp.to)
                v -= temp.bytes;
        return v;
    }

private:
    struct Temp {
        double from, to, bytes;
    };
    std::vector<Temp> temp_;
};

// A dip every day from about `startHour`: falls `depth` over `fallHours`, held, back within two hours.
double dailyDip(double t, double depth, double startHour, double fallHours, double holdHours) {
    // Hours since today's start of the dip. The count begins again at midnight, so the four phases
    // must fit in one day: the longest dip of dailyChurn starts at 10, falls for 10 hours, holds 2
    // and returns in 2, ending just at 24.
    const double h = std::fmod(t - static_cast<double>(kStart), double(kDay)) / kHour - startHour;
    if (h < 0)
        return 0;
    if (h < fallHours)
        return -depth * h / fallHours;
    if (h < fallHours + holdHours)
        return -depth;
    // The way back is linear: one hour after the hold ends, half the depth is still missing.
    if (h < fallHours + holdHours + 2)
        return -depth * (fallHours + holdHours + 2 - h) / 2;
    return 0;
}

double totalFor(double highestGB) {
    // Takes the smallest size of which the highest free space is under three quarters: 200 GB is
    // too much for 256 (limit 192), so the disk gets 512.
    for (double total : {256.0, 512.0, 1000.0, 2000.0})
        if (highestGB < 0.75 * total)
            return total;
    return 4000;
}

// Free space from a model of the disk: `use(t)` is what the user's files take, the disk stops at
// full (writes fail), and a full disk is cleaned up by hand after some hours.
struct Disk {
    // Sizes here are in bytes, except cleanupGB. What `passing` returns is added to the free
    // space, so a dip is negative.
    double freeAtStart = 0;
    double total = 0;
    std::function<double(double t)> use;     // bytes used since the start, at time t
    std::function<double(double t)> passing; // recoverable: churn, downloads deleted again
    double fullHoldHours = 12;
    double cleanupGB = 100;
    bool cleanupMarked = false;
    std::vector<double> cleanupTimes; // cleanups of the user's own, marked when `cleanupMarked`
};

struct Sample {
    std::int64_t time;
    double free;
    bool cleanup;
};

std::vector<Sample> simulate(const Disk& disk, Random& random, const std::function<bool(std::int64_t)>& awake) {
    Background background(random);
    std::vector<Sample> samples;
    // Bytes won back by cleanups of a full disk so far; a running sum, since `use` never goes down
    // for them.
    double freed = 0;
    double fullSince = -1;
    bool markNext = false;
    for (std::int64_t t = kStart; t < kStart + kDays * kDay; t += kStep) {
        const double time = static_cast<double>(t);
        double free = disk.freeAtStart - disk.use(time) + freed + disk.passing(time) + background.at(time, random);
        if (free < 0.3 * GB) {
            // Remembers only the first step of a full spell, so that the hold time is measured
            // from there; a step with room again resets it.
            if (fullSince < 0)
                fullSince = time;
            free = random.uniform(0.05, 0.3) * GB;
            if (time - fullSince >= disk.fullHoldHours * kHour) {
                freed += disk.cleanupGB * GB;
                fullSince = -1;
                markNext = disk.cleanupMarked;
            }
        } else {
            fullSince = -1;
        }
        // A cleanup may free more than was used, as the 5000 GB of the runaway family does; the
        // cap keeps free space below the disk's size.
        free = std::min(free, disk.total * 0.999);
        for (double at : disk.cleanupTimes)
            if (at > time - kStep && at <= time)
                markNext = markNext || disk.cleanupMarked;
        // Asleep, the disk moves on and its random numbers are still drawn, but no row is made. A
        // pending cleanup mark waits for the first check after waking.
        if (!awake(t))
            continue;
        samples.push_back({t, free, markNext});
        markNext = false;
    }
    return samples;
}

bool always(std::int64_t) {
    return true;
}

// The free space at the start that puts the first crossing of red, by the use alone, at `day`.
double startFor(double redGB, const std::function<double(double)>& use, double day) {
    // `day` counts from kStart. At 2 GB a day, with red at 50 GB and day 25, the start is 100 GB.
    // Dips and background are not counted.
    return redGB * GB + use(static_cast<double>(kStart) + day * kDay);
}

GeneratedTrace make(const std::string& family, int index, Random& random) {
    GeneratedTrace trace;
    trace.family = family;
    trace.name = family + "-" + std::to_string(index);
    Disk disk;
    disk.passing = [](double) { return 0.0; };
    disk.cleanupGB = random.uniform(60, 150);
    disk.cleanupMarked = random.chance(0.5);
    disk.fullHoldHours = random.uniform(3, 24);
    // The functions set below capture by value because simulate calls them after the branch that
    // made them has ended.
    std::function<bool(std::int64_t)> awake = always;
    const double red = trace.redGB;
    const auto since = [](double t) { return (t - static_cast<double>(kStart)) / kDay; };

    if (family == "steady") {
        trace.gradual = true;
        const double rate = random.logUniform(0.5, 15) * GB;
        disk.use = [=](double t) { return rate * since(t); };
        disk.freeAtStart = startFor(red, disk.use, random.uniform(22, 30));
    } else if (family == "accelerating") {
        trace.gradual = true;
        const double r0 = random.uniform(0.2, 1) * GB, r1 = random.uniform(5, 20) * GB;
        disk.use = [=](double t) {
            const double d = since(t);
            // The integral of a daily rate that grows with the square of time, from r0 on the
            // first day to r1 on day kDays.
            return r0 * d + (r1 - r0) * d * d * d / (3.0 * kDays * kDays);
        };
        disk.freeAtStart = startFor(red, disk.use, random.uniform(24, 31));
    } else if (family == "runaway") {
        const double onset = static_cast<double>(kStart) + random.uniform(18, 28) * kDay;
        // Per hour, where the other families' rates are per day: at 2 GB an hour, 100 GB last
        // about two days.
        const double rate = random.uniform(1, 5) * GB;
        const double churn = random.uniform(2, 6) * GB;
        disk.freeAtStart = random.uniform(100, 250) * GB;
        disk.use = [=](double t) { return t > onset ? rate * (t - onset) / kHour : 0.0; };
        disk.passing = [=](double t) { return dailyDip(t, churn, 9, 8, 2); };
        disk.cleanupGB = 5000; // the writer's output is deleted whole
        trace.onsets.push_back(static_cast<std::int64_t>(onset));
    } else if (family == "dailyChurn" || family == "dailyChurnFill") {
        const bool fill = family == "dailyChurnFill";
        trace.gradual = fill;
        const double depth = random.uniform(15, 60) * GB;
        std::vector<double> starts, depths;
        // Start and depth are drawn per day up front, so that the dip stays a function of time;
        // the lookup below goes by whole days since kStart.
        for (int d = 0; d < kDays + 1; ++d) {
            starts.push_back(random.uniform(7, 10));
            depths.push_back(depth * random.uniform(0.85, 1.15));
        }
        const double fallHours = random.uniform(4, 10);
        disk.passing = [=](double t) {
            const auto d = static_cast<std::size_t>(std::max(0.0, since(t)));
            return dailyDip(t, depths[std::min(d, depths.size() - 1)], starts[std::min(d, starts.size() - 1)],
                            fallHours, 2);
        };
        const double rate = fill ? random.uniform(1, 4) * GB : 0.0;
        disk.use = [=](double t) { return rate * since(t); };
        // The margin of 1.15 is the deepest dip that can be drawn. With fill, such a dip just
        // touches red on the drawn day; without, its low stays at least 10 GB above red, more than
        // the background's 3.2 GB can take.
        disk.freeAtStart = fill ? startFor(red, disk.use, random.uniform(24, 31)) + depth * 1.15
                                : (red + random.uniform(10, 40)) * GB + depth * 1.15;
    } else if (family == "weeklyChurn") {
        const double depth = random.uniform(60, 110) * GB;
        const double startHour = random.uniform(1, 3);
        const double holdHours = random.uniform(2, 6);
        // Cut to 0 to 6, counted from kStart, so 0 is Monday.
        const int weekday = static_cast<int>(random.uniform(0, 7));
        disk.passing = [=](double t) {
            const double d = since(t);
            const int day = static_cast<int>(d);
            if (day % 7 != weekday)
                return 0.0;
            return dailyDip(t, depth, startHour, 2.5, holdHours);
        };
        disk.use = [](double) { return 0.0; };
        disk.freeAtStart = (red + random.uniform(8, 20)) * GB + depth;
    } else if (family == "download") {
        const double onset = static_cast<double>(kStart) + random.uniform(14, 28) * kDay;
        const double size = random.uniform(20, 80) * GB;
        const double hours = random.uniform(0.3, 1);
        // 1e12 seconds lies far beyond the trace: the download is then never deleted.
        const double deletedAfter = random.chance(0.5) ? random.uniform(1, 4) * kDay : 1e12;
        disk.freeAtStart = (red + random.uniform(10, 120)) * GB + size;
        disk.use = [](double) { return 0.0; };
        disk.passing = [=](double t) {
            if (t < onset || t > onset + deletedAfter)
                return 0.0;
            // Falls evenly until the download is complete, then stays at the full size; deletion
            // gives it back in one step.
            return -size * std::min(1.0, (t - onset) / (hours * kHour));
        };
        trace.onsets.push_back(static_cast<std::int64_t>(onset));
    } else if (family == "cleanups") {
        trace.gradual = true;
        const double rate = random.uniform(3, 10) * GB;
        const double every = random.uniform(4, 9);
        // Each cleanup wins back 30 to 70 % of what was used since the last, so the net use stays
        // positive: 5 GB a day over 6 days with half won leaves 2.5 GB a day.
        const double won = rate * every * random.uniform(0.3, 0.7);
        disk.use = [=](double t) {
            const double d = since(t);
            return rate * d - won * std::floor(d / every);
        };
        const double net = rate - won / every;
        // Just before a cleanup free space is `won` lower than just after it. Adding `won` makes
        // these low points, not the high ones, meet red at the drawn day.
        disk.freeAtStart = red * GB + net * random.uniform(22, 30) + won;
        disk.cleanupMarked = random.chance(0.6);
        // The same moments at which the floor in `use` steps, without day 0, where nothing is won.
        for (double d = every; d < kDays; d += every)
            disk.cleanupTimes.push_back(static_cast<double>(kStart) + d * kDay);
    } else if (family == "laptop") {
        trace.gradual = true;
        const double perAwakeHour = random.uniform(1, 8) * GB / 14;
        std::vector<double> wake, sleep;
        for (int d = 0; d < kDays + 1; ++d) {
            wake.push_back(random.uniform(7, 9));
            sleep.push_back(random.uniform(21, 23));
        }
        awake = [=](std::int64_t t) {
            const int day = static_cast<int>((t - kStart) / kDay);
            // kStart is a Monday, so days 5 and 6 of each week are the weekend, which has no
            // checks.
            if (day % 7 >= 5)
                return false;
            const double h = static_cast<double>((t - kStart) % kDay) / kHour;
            return h >= wake[day] && h < sleep[day];
        };
        // Used only while awake: about 14 hours a weekday.
        disk.use = [=](double t) {
            const double d = since(t);
            const int day = static_cast<int>(d);
            // Whole weekdays before today. On day 9, a Wednesday, at noon: 5 + 2 = 7 days of 14
            // hours, plus 4 hours since 8:00, makes 102 hours of use.
            const int weekdays = (day / 7) * 5 + std::min(day % 7, 5);
            const double h = (d - day) * 24;
            const double today = day % 7 >= 5 ? 0 : std::clamp(h - 8, 0.0, 14.0);
            return perAwakeHour * (weekdays * 14 + today);
        };
        disk.freeAtStart = startFor(red, disk.use, random.uniform(23, 31));
    } else if (family == "clockJump") {
        trace.gradual = true;
        const double rate = random.uniform(2, 10) * GB;
        disk.use = [=](double t) { return rate * since(t); };
        disk.freeAtStart = startFor(red, disk.use, random.uniform(24, 30));
    } else if (family == "randomWalk") {
        const double sigma = random.uniform(0.3, 0.8) * GB; // per check: 5–14 GB a day
        const double low = (red + 15) * GB;
        disk.freeAtStart = random.uniform(100, 200) * GB;
        const double high = disk.freeAtStart * 1.5;
        // The walk itself, made up front so that the model stays a function of time.
        std::vector<double> walk{0};
        double level = disk.freeAtStart;
        // 288 steps of five minutes make a day.
        for (int i = 0; i < kDays * 288 + 1; ++i) {
            level += sigma * random.normal();
            if (level < low)
                level = 2 * low - level;
            if (level > high)
                level = 2 * high - level;
            // Kept as the distance from the start, since simulate adds freeAtStart itself.
            walk.push_back(level - disk.freeAtStart);
        }
        disk.use = [](double) { return 0.0; };
        disk.passing = [walk](double t) {
            const auto i = static_cast<std::size_t>(std::max(0.0, (t - static_cast<double>(kStart)) / kStep));
            return walk[std::min(i, walk.size() - 1)];
        };
    } else if (family == "stableUnderRed") {
        // With red at 50 GB, each check is under it from the first: 45 GB and 0.2 GB of churn at
        // most.
        disk.freeAtStart = random.uniform(20, 45) * GB;
        disk.use = [](double) { return 0.0; };
    } else { // stableNearRed
        // The background takes at most 3.2 GB, so free space comes close to red but stays at least
        // 1.8 GB above it.
        disk.freeAtStart = (red + random.uniform(5, 8)) * GB;
        disk.use = [](double) { return 0.0; };
    }
    disk.total = totalFor(disk.freeAtStart / GB) * GB;

    const std::vector<Sample> samples = simulate(disk, random, awake);
    // A clock that jumps: ahead by one to three days, or back by one to six hours, once.
    std::int64_t jumpAt = -1, jump = 0;
    if (family == "clockJump") {
        jumpAt = kStart + static_cast<std::int64_t>(random.uniform(10, 20) * kDay);
        jump = random.chance(0.5) ? static_cast<std::int64_t>(random.uniform(1, 3) * kDay)
                                  : -static_cast<std::int64_t>(random.uniform(1, 6) * kHour);
    }
    for (const Sample& s : samples) {
        // Only the time stamps shift; free space and row order stay as simulated. A jump ahead
        // leaves a gap, and one back by two hours makes 24 rows run through hours already covered.
        const std::int64_t time = jumpAt >= 0 && s.time >= jumpAt ? s.time + jump : s.time;
        trace.rows.push_back(HistoryRow{time, static_cast<std::int64_t>(std::llround(std::max(0.0, s.free))),
                                        static_cast<std::int64_t>(disk.total), s.cleanup});
    }
    return trace;
}

} // namespace

std::vector<std::string> traceFamilies() {
    // The position in this list goes into the seed, so new names belong at the end to keep the
    // existing traces. A name without a branch in make gets the shape of stableNearRed.
    return {"steady",   "accelerating", "runaway",   "dailyChurn", "dailyChurnFill", "weeklyChurn",  "download",
            "cleanups", "laptop",       "clockJump", "randomWalk", "stableUnderRed", "stableNearRed"};
}

std::vector<GeneratedTrace> generateTraces(std::uint64_t seed, int perFamily) {
    std::vector<GeneratedTrace> traces;
    std::uint64_t familyIndex = 0;
    for (const std::string& family : traceFamilies()) {
        for (int i = 0; i < perFamily; ++i) {
            // The seed depends on the trace's place alone, so a larger perFamily keeps the earlier
            // traces. Up to 1000 per family stay distinct; number 1000 of one family would share
            // its seed with number 0 of the next.
            Random random(seed * 1'000'003ULL + familyIndex * 1000 + static_cast<std::uint64_t>(i));
            traces.push_back(make(family, i, random));
        }
        ++familyIndex;
    }
    return traces;
}
