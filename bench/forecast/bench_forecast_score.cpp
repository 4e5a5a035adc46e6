// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Scores the replays of the generated traces: bench_forecast_score <folder>, with the index and
// one <name>.out per trace (bench_forecast_replay's output) in <folder>. Prints per family, for
// Halvory's early warning and for the node-exporter rule on the same checks: events missed,
// median lead before red and before full, false early warnings per week, all early warnings per
// week, and how often the time to red shown 24 hours ahead was within 25 % of the truth.
//
// An event is a crossing below red or below full (1 GB); free space must stay 5 GB above the line
// for a day before the next crossing counts (a daily dip across red is one event, not one a day). An event is missed
// without an early warning between 48 hours and 1 hour before it; one that came less than an hour after its fill began
// is counted apart (no rule sees it). An early warning is false when neither red nor full is crossed within 48 hours
// after it. node-exporter: predict_linear(avail[6h], 24h) < 0 and avail/size < 0.4, for 1h.

#include "BenchMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns each trace's checks into two tallies, one for Halvory's early warnings and one for the
// node-exporter rule, and prints them side by side. main loads the rows and warning times of a
// trace, then calls score twice on the same rows: with the warnings read from the file, and with
// the times nodeExporterAlerts computes. score gets the crossings from eventsOf, matches them with
// the warnings and adds to the tally of the trace's family; totals are summed only after the last
// trace. Times are in seconds and space in bytes until leads are stored in hours. Rows keep the
// file's order, so time may step back between them.
constexpr double kHour = 3600;
constexpr double kWeek = 7 * 24 * kHour;
constexpr double kBefore = 48 * kHour;

// One check. toRed is in seconds like time, and a negative value never counts as a correct
// forecast.
struct Row {
    double time, free, total;
    bool early;
    double toRed;
};

struct Entry {
    std::string name, family;
    bool gradual = false;
    double redGB = 50;
    std::vector<double> onsets;
};

struct Event {
    double time;
    bool red; // else full
};

// Results of one rule over one or more traces. Each event ends up in exactly one of missed,
// excused, leadRed or leadFull, so these add up to events. leadRedGradual repeats the part of
// leadRed that came from gradual fills; leads are in hours.
struct Tally {
    int traces = 0, events = 0, missed = 0, excused = 0, early = 0, falseEarly = 0;
    double weeks = 0;
    std::vector<double> leadRed, leadFull, leadRedGradual;
    int shown = 0, shownWithin = 0;
};

// Walks the rows once per line, so all red crossings come before the full ones and the result is
// not sorted by time. A fall from above red to under 1 GB gives two events.
std::vector<Event> eventsOf(const std::vector<Row>& rows, double redGB) {
    std::vector<Event> events;
    // With red at 1 GB or lower the full line drops to 0, which free space of 0 or more can't
    // cross, so one fall isn't counted under both names.
    const double lines[2] = {redGB * 1e9, redGB > 1 ? 1e9 : 0};
    for (int k = 0; k < 2; ++k) {
        // A trace that starts below a line has not crossed it: it must first stay clear for a day,
        // as after an event.
        bool armed = !rows.empty() && rows.front().free >= lines[k];
        double clearSince = -1;
        for (const Row& r : rows) {
            if (armed && r.free < lines[k]) {
                events.push_back({r.time, k == 0});
                armed = false;
                clearSince = -1;
            } else if (!armed) {
                // Any check less than 5 GB above the line restarts the day. With red at 50 GB, 20
                // hours at 56 GB and then one check at 54 GB means another 24 hours at 55 GB or
                // more before a crossing counts.
                if (r.free < lines[k] + 5e9)
                    clearSince = -1;
                else if (clearSince < 0)
                    clearSince = r.time;
                armed = clearSince >= 0 && r.time - clearSince >= 24 * kHour;
            }
        }
    }
    return events;
}

// The times the node-exporter rule starts firing.
std::vector<double> nodeExporterAlerts(const std::vector<Row>& rows) {
    std::vector<double> alerts;
    double pendingSince = -1;
    bool firing = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = rows[i].time;
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        // Counts down from i to 0; the decrement sits in the condition because j is unsigned. The
        // walk ends at the first row outside the last 6 hours, or later than t, so after a clock
        // set back the fit uses only rows since the jump.
        for (std::size_t j = i + 1; j-- > 0;) {
            if (rows[j].time <= t - 6 * kHour || rows[j].time > t)
                break;
            // Taking times relative to t makes the intercept the fitted free space at t itself,
            // and keeps the squares small enough for a double, which Unix seconds squared would
            // not be.
            const double x = rows[j].time - t, y = rows[j].free;
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        bool condition = false;
        if (n >= 2) {
            const double d = n * sxx - sx * sx;
            // d is 0 when all rows in the window have the same time; the fit is then flat.
            const double slope = d != 0 ? (n * sxy - sx * sy) / d : 0;
            const double intercept = (sy - slope * sx) / n;
            // For example, 20 GB free of 100 GB and falling 1 GB an hour predicts -4 GB in 24
            // hours, and 0.2 is below 0.4, so the condition holds.
            condition = intercept + slope * 24 * kHour < 0 && rows[i].free / rows[i].total < 0.4;
        }
        // One check without the condition ends both the wait and the firing, so the next alert
        // needs a full hour again.
        if (!condition) {
            pendingSince = -1;
            firing = false;
            continue;
        }
        if (pendingSince < 0)
            pendingSince = t;
        // Only the start of a firing is recorded; a condition that holds for days gives one alert.
        if (!firing && t - pendingSince >= kHour) {
            firing = true;
            alerts.push_back(t);
        }
    }
    return alerts;
}

// Adds one trace to the tally. withShown is set only for Halvory, since toRed in the rows is its
// own forecast and says nothing about the other rule.
void score(const Entry& entry, const std::vector<Row>& rows, const std::vector<double>& warnings, bool withShown,
           Tally& tally) {
    if (rows.empty())
        return;
    ++tally.traces;
    double first = rows.front().time, last = rows.front().time;
    // The clock may jump back, so the span comes from the smallest and largest time, not from the
    // first and last row.
    for (const Row& r : rows)
        first = std::min(first, r.time), last = std::max(last, r.time);
    tally.weeks += (last - first) / kWeek;
    const std::vector<Event> events = eventsOf(rows, entry.redGB);
    for (const Event& e : events) {
        bool excused = false;
        for (double onset : entry.onsets)
            excused = excused || (onset <= e.time && e.time - onset < kHour);
        // NaN means no warning yet, and !(w >= earliest) is true for NaN, so the first match is
        // taken and later ones only if earlier. With warnings 60, 30 and 0.5 hours before the
        // event, only the one at 30 is in the window and the lead is 30 hours.
        double earliest = NAN;
        for (double w : warnings)
            if (w >= e.time - kBefore && w <= e.time - kHour && !(w >= earliest))
                earliest = w;
        ++tally.events;
        if (std::isnan(earliest)) {
            // An onset within the last hour excuses an event only if no warning came in time; with
            // one, it counts as a lead like any other.
            ++(excused ? tally.excused : tally.missed);
        } else {
            (e.red ? tally.leadRed : tally.leadFull).push_back((e.time - earliest) / kHour);
            if (e.red && entry.gradual)
                tally.leadRedGradual.push_back((e.time - earliest) / kHour);
        }
        if (withShown && e.red && entry.gradual) {
            // The last check a day or more before the crossing, if it is within 12 hours of that day.
            const Row* at = nullptr;
            for (const Row& r : rows)
                if (r.time <= e.time - 24 * kHour && (!at || r.time > at->time))
                    at = &r;
            if (at && e.time - at->time <= 36 * kHour) {
                const double truth = e.time - at->time;
                ++tally.shown;
                // A truth of 24 hours accepts 18 to 30 hours. A check that showed no time to red
                // still counts in shown, so it lowers the share.
                tally.shownWithin += at->toRed >= 0 && std::abs(at->toRed - truth) <= 0.25 * truth ? 1 : 0;
            }
        }
    }
    // Being false is judged apart from being missed: a warning 30 minutes before a crossing is not
    // false, though it is too late to save the event from being missed.
    for (double w : warnings) {
        ++tally.early;
        bool followed = false;
        for (const Event& e : events)
            followed = followed || (e.time > w && e.time <= w + kBefore);
        tally.falseEarly += followed ? 0 : 1;
    }
}

std::string hours(double h) {
    if (std::isnan(h))
        return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f h", h);
    return buffer;
}

std::string perWeek(int count, double weeks) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", weeks > 0 ? count / weeks : 0.0);
    return buffer;
}

// h is Halvory and n node-exporter. Traces and events come from h alone, as both were scored on
// the same rows. The nine columns must match the header main prints.
void printRow(const std::string& family, const Tally& h, const Tally& n) {
    char shown[32] = "-";
    if (h.shown)
        std::snprintf(shown, sizeof shown, "%d/%d", h.shownWithin, h.shown);
    std::printf("| %s | %d | %d | %d / %d | %s / %s | %s / %s | %s / %s | %s / %s | %s |\n", family.c_str(), h.traces,
                h.events, h.missed, n.missed, hours(median(h.leadRed)).c_str(), hours(median(n.leadRed)).c_str(),
                hours(median(h.leadFull)).c_str(), hours(median(n.leadFull)).c_str(),
                perWeek(h.falseEarly, h.weeks).c_str(), perWeek(n.falseEarly, n.weeks).c_str(),
                perWeek(h.early, h.weeks).c_str(), perWeek(n.early, n.weeks).c_str(), shown);
}

// Leads are appended, not averaged, so the median in the "all" row is over events and a family
// with more events weighs more.
void add(Tally& into, const Tally& t) {
    into.traces += t.traces, into.events += t.events, into.missed += t.missed, into.excused += t.excused;
    into.early += t.early, into.falseEarly += t.falseEarly, into.weeks += t.weeks;
    into.leadRed.insert(into.leadRed.end(), t.leadRed.begin(), t.leadRed.end());
    into.leadFull.insert(into.leadFull.end(), t.leadFull.begin(), t.leadFull.end());
    into.leadRedGradual.insert(into.leadRedGradual.end(), t.leadRedGradual.begin(), t.leadRedGradual.end());
    into.shown += t.shown, into.shownWithin += t.shownWithin;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream index(folder + "/index.tsv");
    std::vector<std::string> order;
    std::map<std::string, std::pair<Tally, Tally>> families;
    std::string line;
    while (std::getline(index, line)) {
        std::istringstream fields(line);
        Entry entry;
        std::string yellow, onsets;
        int gradual = 0;
        // yellow is read only to reach the fields after it.
        fields >> entry.name >> entry.family >> gradual >> yellow >> entry.redGB >> onsets;
        entry.gradual = gradual != 0;
        if (onsets != "-") {
            std::istringstream list(onsets);
            std::string at;
            while (std::getline(list, at, ','))
                entry.onsets.push_back(std::stod(at));
        }
        std::ifstream out(folder + "/" + entry.name + ".out");
        std::vector<Row> rows;
        std::vector<double> warnings;
        std::string kind, level;
        double seconds, toFull;
        int recurring, early;
        Row r{};
        std::string check;
        while (std::getline(out, check)) {
            std::istringstream fieldsOfRow(check);
            // A line that does not yield all ten fields is skipped; the columns not kept in Row
            // are read only to hold the order.
            if (!(fieldsOfRow >> r.time >> r.free >> r.total >> kind >> level >> seconds >> recurring >> early >>
                  r.toRed >> toFull))
                continue;
            r.early = early != 0;
            rows.push_back(r);
            if (r.early)
                warnings.push_back(r.time);
        }
        // Must come before families[...] below, which creates the entry. order keeps the index's
        // sequence, where the map would sort by name.
        if (!families.count(entry.family))
            order.push_back(entry.family);
        auto& [halvory, nodeExporter] = families[entry.family];
        score(entry, rows, warnings, true, halvory);
        score(entry, rows, nodeExporterAlerts(rows), false, nodeExporter);
    }

    std::printf("Halvory / node-exporter. Events: crossings below red or full. Missed: no early warning 48 h to 1 h "
                "before (fills that crossed within an hour of their start are counted apart). False: neither red "
                "nor full within 48 h after. Shown 24 h ahead: time to red within 25 %% of the truth.\n\n");
    std::printf("| family | traces | events | missed | median lead before red | median lead before full | false "
                "per week | all per week | shown 24 h ahead |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
    Tally allH, allN, gradualH, gradualN;
    double worstH = 0, worstN = 0;
    for (const std::string& family : order) {
        const auto& [h, n] = families[family];
        printRow(family, h, n);
        add(allH, h), add(allN, n);
        // The floor on weeks avoids dividing by zero for a family whose traces span no time.
        worstH = std::max(worstH, h.early / std::max(h.weeks, 1e-9));
        worstN = std::max(worstN, n.early / std::max(n.weeks, 1e-9));
    }
    printRow("all", allH, allN);
    std::printf("\nexcused (crossed within an hour of the fill's start): %d of %d events\n", allH.excused, allH.events);
    std::printf("median lead before red on gradual fills: %s / %s (goal >= 24 h)\n",
                hours(median(allH.leadRedGradual)).c_str(), hours(median(allN.leadRedGradual)).c_str());
    std::printf("false early warnings per week: %s / %s (goal <= 0.25)\n", perWeek(allH.falseEarly, allH.weeks).c_str(),
                perWeek(allN.falseEarly, allN.weeks).c_str());
    std::printf("most early warnings per week in one family: %.2f / %.2f (goal <= 3)\n", worstH, worstN);
    std::printf("time to red 24 h ahead within 25 %%: %d of %d gradual fills (goal >= 60 %%)\n", allH.shownWithin,
                allH.shown);
    return 0;
}
