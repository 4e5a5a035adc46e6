// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Forecast.h"
#include "Traces.h"

#include <QTest>

#include <array>
#include <cmath>

Q_DECLARE_METATYPE(std::vector<HistoryRow>)
Q_DECLARE_METATYPE(Forecast::Kind)
Q_DECLARE_METATYPE(ForecastLevel)

using namespace traces;

namespace {

// A straight line through `freeNowGB` at the end, falling `gbPerDay`.
std::function<double(double)> line(double freeNowGB, double gbPerDay) {
    return [=](double t) { return freeNowGB * GB + gbPerDay * GB * (double(kEnd) - t) / kDay; };
}

// What a linear extrapolation of the last six hours says: hours until `thresholdGB`.
double sixHourExtrapolation(const std::vector<HistoryRow>& rows, double thresholdGB) {
    const HistoryRow& last = rows.back();
    const HistoryRow* before = &rows.front();
    for (const HistoryRow& r : rows)
        if (r.time <= last.time - 6 * kHour)
            before = &r;
    const double perHour = double(last.freeBytes - before->freeBytes) / (double(last.time - before->time) / kHour);
    return perHour < 0 ? (double(last.freeBytes) - thresholdGB * GB) / -perHour : INFINITY;
}

// Marks the first row at or after each time in `times` as the one after a cleanup run.
void markCleanups(std::vector<HistoryRow>* rows, const std::vector<std::int64_t>& times) {
    for (std::int64_t at : times)
        for (HistoryRow& r : *rows)
            if (r.time >= at) {
                r.cleanup = true;
                break;
            }
}

} // namespace

// The forecast on recorded traces: what it says, and at what rate.
class TestForecast : public QObject {
    Q_OBJECT

private slots:
    void forecastOnTraces_data() {
        QTest::addColumn<std::vector<HistoryRow>>("rows"); // the last row is the current check
        QTest::addColumn<double>("yellowGB");
        QTest::addColumn<double>("redGB");
        QTest::addColumn<Forecast::Kind>("kind");
        QTest::addColumn<ForecastLevel>("level");
        QTest::addColumn<double>("gbPerDay"); // the true rate of decline; NaN: none to check
        QTest::addColumn<bool>("recurring");
        using K = Forecast::Kind;
        using L = ForecastLevel;

        QTest::newRow("a steady fill of 5 GB a day over ten days is estimated within 10 %")
            << trace(10, line(150, 5)) << 80.0 << 50.0 << K::reaches << L::yellow << 5.0 << false;
        QTest::newRow("a slow fill of 0.5 GB a day, checks every minute, is estimated within 10 %")
            << trace(3, line(90, 0.5), kEnd, 60, 0.05) << 80.0 << 50.0 << K::reaches << L::yellow << 0.5 << false;

        {
            // Free space falls 5 GB a day; Halvory's cleanups win 8 GB back every 20 hours, so
            // that every day of the trace holds at least one of them.
            const std::int64_t start = kEnd - 10 * kDay;
            std::vector<std::int64_t> cleanups;
            for (std::int64_t at = start + 7 * kHour; at < kEnd - kHour; at += 20 * kHour)
                cleanups.push_back(at);
            std::vector<HistoryRow> rows = trace(10, [=](double t) {
                double freeGB = 150 - 5 * (t - double(start)) / kDay;
                for (std::int64_t at : cleanups)
                    freeGB += t >= double(at) ? 8 : 0;
                return freeGB * GB;
            });
            markCleanups(&rows, cleanups);
            QTest::newRow("cleanup steps: the fill before and after them goes on at its rate")
                << rows << 80.0 << 50.0 << K::reaches << L::yellow << 5.0 << false;
        }
        {
            const std::vector<HistoryRow> churn = trace(10, [](double t) { return 200 * GB + dailyCycle(t, 50); });
            // The trace is one that a six-hour extrapolation takes for a disk filling up today.
            QVERIFY(sixHourExtrapolation(churn, 50) < 24);
            QTest::newRow("daily churn of 50 GB, now at the bottom of the fall, is no decline")
                << churn << 80.0 << 50.0 << K::noDecline << L::yellow << qQNaN() << true;
        }
        {
            // The days differ: the fall starts up to an hour and a half earlier or later, 40 to 60 GB deep.
            const auto varied = [](double t) {
                const int day = int(t / kDay);
                const double shift = std::array{0.0, 1.0, -1.0, 0.5, -1.5, 1.5, -0.5}[day % 7];
                const double depth = std::array{50.0, 45.0, 55.0, 60.0, 40.0, 52.0, 48.0}[day % 7];
                return 200 * GB + dailyCycle(t, depth, shift);
            };
            QTest::newRow("daily churn whose days vary in hour and depth is no decline")
                << trace(10, varied) << 80.0 << 50.0 << K::noDecline << L::yellow << qQNaN() << true;
        }
        QTest::newRow("daily churn on a slow fill of 2 GB a day keeps the fill's rate")
            << trace(10, [f = line(150, 2)](double t) { return f(t) + dailyCycle(t, 50); }) << 80.0 << 50.0
            << K::reaches << L::yellow << 2.0 << true;
        QTest::newRow("flat for a week, then 1 GB an hour for the last 12 hours: caught")
            << trace(7.5, [](double t) { return (200 - std::max(0.0, 12 - (double(kEnd) - t) / kHour)) * GB; }) << 80.0
            << 50.0 << K::reaches << L::yellow << 24.0 << false;
        QTest::newRow("flat for a week, then 1 GB an hour for the last 3 hours: seen already")
            << trace(7.5, [](double t) { return (200 - std::max(0.0, 3 - (double(kEnd) - t) / kHour)) * GB; }) << 80.0
            << 50.0 << K::reaches << L::yellow << qQNaN() << false;
        QTest::newRow("flat with files coming and going is no decline")
            << trace(10, line(150, 0), kEnd, 300, 1.0) << 80.0 << 50.0 << K::noDecline << L::yellow << qQNaN() << false;
        QTest::newRow("below yellow, red is next")
            << trace(4, line(70, 5)) << 80.0 << 50.0 << K::reaches << L::red << 5.0 << false;
        QTest::newRow("below red, full is next")
            << trace(4, line(30, 5)) << 80.0 << 50.0 << K::reaches << L::full << 5.0 << false;
        QTest::newRow("23 hours of history is too little")
            << trace(23.0 / 24, line(150, 5)) << 80.0 << 50.0 << K::notEnoughData << L::yellow << qQNaN() << false;
        QTest::newRow("24 hours of history is enough")
            << trace(1, line(150, 5)) << 80.0 << 50.0 << K::reaches << L::yellow << 5.0 << false;

        {
            // Every week on this weekday, a backup of 100 GB is staged from noon over two and a
            // half hours and deleted four hours later; now is the fourth hour of the fifth one.
            const auto weeklyBackup = [](double t) {
                const double sinceNoon = std::fmod(t, double(kDay)) / kHour - 12;
                const bool sameWeekday = std::int64_t(t) / kDay % 7 == kEnd / kDay % 7;
                double dip = 0;
                if (sameWeekday && sinceNoon >= 0 && sinceNoon < 2.5)
                    dip = 100 * sinceNoon / 2.5;
                else if (sameWeekday && sinceNoon >= 2.5 && sinceNoon < 6.5)
                    dip = 100;
                else if (sameWeekday && sinceNoon >= 6.5 && sinceNoon < 7)
                    dip = 100 * (7 - sinceNoon) / 0.5;
                return (170 - dip) * GB;
            };
            QTest::newRow("a backup staged and deleted every week on this weekday is no decline")
                << trace(30, weeklyBackup) << 80.0 << 50.0 << K::noDecline << L::red << qQNaN() << true;
        }
        QTest::newRow("6 GB above red, a temporary file of 2.5 GB written 3 hours ago is no decline")
            << trace(10, [](double t) { return (56 - (t > double(kEnd - 3 * kHour) ? 2.5 : 0)) * GB; }) << 80.0 << 50.0
            << K::noDecline << L::red << qQNaN() << false;
        QTest::newRow("a download of 30 GB that stopped 20 minutes ago is no decline") << trace(8, [](double t) {
            return (150 - 30 * std::clamp((t - double(kEnd - kHour)) / (40.0 * 60), 0.0, 1.0)) * GB;
        }) << 80.0 << 50.0 << K::noDecline << L::yellow << qQNaN() << false;
        // The step is no trend, but it alone brought red within a day of the fill beneath it.
        QTest::newRow("a fill of 5 GB a day, a download of 40 GB that stopped 3 GB above red: red at the fill's rate")
            << trace(10,
                     [f = line(93, 5)](double t) {
                         return f(t) - 40 * GB * std::clamp((t - double(kEnd - kHour)) / (40.0 * 60), 0.0, 1.0);
                     })
            << 80.0 << 50.0 << K::reaches << L::red << 5.0 << false;
        QTest::newRow("one day of history, 2 GB written in its last 2 hours: the long-term rate alone")
            << trace(
                   1, [](double t) { return (56 - std::clamp(2 - (double(kEnd) - t) / kHour, 0.0, 2.0)) * GB; }, kEnd,
                   300, 0.05)
            << 80.0 << 50.0 << K::reaches << L::red << 2.0 << false;

        {
            // Rows from a clock that ran two hours ahead, then was set right: they lie ahead of now.
            std::vector<HistoryRow> rows = trace(10, line(150, 5));
            const HistoryRow current = rows.back();
            rows.pop_back();
            for (std::int64_t t = kEnd + 300; t <= kEnd + 2 * kHour; t += 300)
                rows.push_back(HistoryRow{t, 5 * std::int64_t(GB), kTotal, false});
            rows.push_back(current); // the current check comes last in the table
            QTest::newRow("a clock set back: rows ahead of now are left out")
                << rows << 80.0 << 50.0 << K::reaches << L::yellow << 5.0 << false;
        }
        {
            // The clock went back an hour three days ago: that hour was written twice.
            std::vector<HistoryRow> rows = trace(10, line(150, 5));
            const HistoryRow current = rows.back();
            rows.pop_back();
            std::vector<HistoryRow> again;
            for (const HistoryRow& r : rows)
                if (r.time > kEnd - 3 * kDay && r.time <= kEnd - 3 * kDay + kHour)
                    again.push_back(HistoryRow{r.time, r.freeBytes - std::int64_t(0.2 * GB), kTotal, false});
            QByteArray text;
            for (const HistoryRow& r : rows) {
                text += historyLine(r);
                if (r.time == kEnd - 3 * kDay + kHour)
                    for (const HistoryRow& a : again)
                        text += historyLine(a);
            }
            rows = parseHistory(text);
            rows.push_back(current);
            QTest::newRow("a clock set back an hour: the hour read twice does not change the rate")
                << rows << 80.0 << 50.0 << K::reaches << L::yellow << 5.0 << false;
        }
        {
            // Another tool's file, with broken lines among the rows.
            std::vector<HistoryRow> rows = trace(10, line(150, 5));
            QByteArray text = historyHeader();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                text += historyLine(rows[i]);
                if (i % 50 == 7)
                    text += "1767000000,not a number,5,\n1767000000,999999999999999,5,\n,,,\n";
            }
            QTest::newRow("malformed rows are skipped and change nothing")
                << parseHistory(text) << 80.0 << 50.0 << K::reaches << L::yellow << 5.0 << false;
        }
    }
    void forecastOnTraces() {
        QFETCH(std::vector<HistoryRow>, rows);
        QFETCH(double, yellowGB);
        QFETCH(double, redGB);
        QFETCH(Forecast::Kind, kind);
        QFETCH(ForecastLevel, level);
        QFETCH(double, gbPerDay);
        QFETCH(bool, recurring);
        const HistoryRow now = rows.back();
        rows.pop_back();
        const Forecast forecast = forecastFrom(rows, now, yellowGB, redGB);
        const QByteArray told = "rate " + QByteArray::number(forecast.bytesPerHour * 24 / GB) + " GB a day, " +
                                QByteArray::number(forecast.seconds / 3600.0) + " hours";
        QVERIFY2(forecast.kind == kind, told);
        QVERIFY2(forecast.recurring == recurring, told);
        if (kind != Forecast::Kind::reaches)
            return;
        QVERIFY2(forecast.level == level, told);
        const double rate = -forecast.bytesPerHour * 24 / GB;
        if (!std::isnan(gbPerDay))
            QVERIFY2(std::abs(rate - gbPerDay) <= 0.1 * gbPerDay, told);
        // The time follows from the rate: the free space above the next threshold,
        const double threshold = level == ForecastLevel::yellow ? yellowGB * GB
                                 : level == ForecastLevel::red  ? redGB * GB
                                                                : double(fullBytes(redGB));
        // or from the pattern's lows, when they cross it first.
        double expectedHours = (double(now.freeBytes) - threshold) / (-forecast.bytesPerHour);
        const std::int64_t byLows = secondsUntilLow(forecast, std::llround(threshold));
        if (byLows >= 0)
            expectedHours = std::min(expectedHours, byLows / 3600.0);
        QVERIFY2(std::abs(forecast.seconds / 3600.0 - expectedHours) < 0.01, told);
    }

    void theLowsOfADailyPatternCrossFirst_data() {
        QTest::addColumn<double>("depthGB");   // how far free space dips each day
        QTest::addColumn<double>("gbPerDay");  // the fill beneath the dips
        QTest::addColumn<double>("daysAhead"); // when the mean would be this far above red and the dips
        QTest::newRow("dips of 40 GB on a fill of 3 GB a day") << 40.0 << 3.0 << 3.25;
        QTest::newRow("dips of 20 GB on a fill of 1.5 GB a day") << 20.0 << 1.5 << 2.25;
        QTest::newRow("dips of 60 GB on a fill of 5 GB a day") << 60.0 << 5.0 << 1.25;
        QTest::newRow("dips of 30 GB on a fill of 2 GB a day, crossing tomorrow") << 30.0 << 2.0 << 0.25;
    }
    // Free space dips every day and comes back, while the lows fall: the time until a dip crosses
    // red is what counts, not the time until the daily mean does.
    void theLowsOfADailyPatternCrossFirst() {
        QFETCH(double, depthGB);
        QFETCH(double, gbPerDay);
        QFETCH(double, daysAhead);
        const std::int64_t end = kEnd + 6 * kHour; // midnight, between two dips
        const double meanNowGB = 50 + depthGB + gbPerDay * daysAhead;
        const auto freeAt = [=](double t) {
            return meanNowGB * GB + gbPerDay * GB * (double(end) - t) / kDay + dailyCycle(t, depthGB);
        };
        std::vector<HistoryRow> rows = trace(10, freeAt, end);
        const HistoryRow now = rows.back();
        rows.pop_back();
        double crossing = double(end);
        while (freeAt(crossing) >= 50 * GB)
            crossing += 60;
        const double truth = crossing - double(end);
        const Forecast forecast = forecastFrom(rows, now, 80, 50);
        const std::int64_t shown = secondsUntil(forecast, now.freeBytes, 50'000'000'000);
        QVERIFY2(shown >= 0 && std::abs(double(shown) - truth) <= 0.25 * truth,
                 qPrintable(QStringLiteral("shown %1 h, truth %2 h").arg(shown / 3600.0).arg(truth / 3600.0)));
    }

    void aDeeperDipThanUsualCrossesFirst_data() {
        QTest::addColumn<double>("depthGB");  // the usual dip
        QTest::addColumn<double>("gbPerDay"); // the fill beneath the dips
        QTest::newRow("dips of 40 GB, some 12 and 15 % deeper, on a fill of 1.5 GB a day") << 40.0 << 1.5;
        QTest::newRow("dips of 30 GB, some 12 and 15 % deeper, on a fill of 2.5 GB a day") << 30.0 << 2.5;
    }
    // The lows fall slowly and scatter; the first crossing of red is a dip as deep as the deeper
    // ones seen before, while a dip of the usual depth would not reach red for days. The evening
    // before, the forecast names that crossing within the early warning's day.
    void aDeeperDipThanUsualCrossesFirst() {
        QFETCH(double, depthGB);
        QFETCH(double, gbPerDay);
        const std::int64_t midnight = kEnd - 18 * kHour;
        const std::int64_t crossingDay = midnight + kDay;
        // How deep each day dips against the usual, from nine days before the crossing's day.
        static constexpr std::array<double, 10> kFactors{1.0, 0.9, 1.0, 1.15, 0.95, 0.9, 1.12, 1.0, 0.95, 1.15};
        const double usualLowThenGB = 50 + 0.15 * depthGB - 2; // the crossing's dip ends 2 GB under red
        const auto factorAt = [&](double t) {
            const auto day = static_cast<std::int64_t>(std::floor((t - double(crossingDay)) / kDay));
            return day > 0 || day < -9 ? 1.0 : kFactors[static_cast<std::size_t>(day + 9)];
        };
        const auto meanAt = [&](double t) {
            return (usualLowThenGB + depthGB + gbPerDay * (double(crossingDay + 19 * kHour) - t) / kDay) * GB;
        };
        const auto freeAt = [&](double t) { return meanAt(t) + dailyCycle(t, depthGB * factorAt(t)); };
        const std::int64_t end = midnight + 23 * kHour + 30 * 60; // late the evening before
        double crossing = double(end);
        while (freeAt(crossing) >= 50 * GB)
            crossing += 60;
        // The crossing is the deeper dip of the next day; one of the usual depth stays above red.
        QVERIFY(crossing > double(crossingDay) && crossing < double(crossingDay + kDay));
        QVERIFY(meanAt(crossing) + dailyCycle(crossing, depthGB) > 50 * GB);
        std::vector<HistoryRow> rows = trace(10, freeAt, end, 300, 0.05);
        const HistoryRow now = rows.back();
        rows.pop_back();
        const Forecast forecast = forecastFrom(rows, now, 80, 50);
        const std::int64_t shown = secondsUntil(forecast, now.freeBytes, 50'000'000'000);
        const double truth = crossing - double(end);
        QVERIFY2(shown >= 0 && std::abs(double(shown) - truth) <= 0.25 * truth,
                 qPrintable(QStringLiteral("shown %1 h, truth %2 h").arg(shown / 3600.0).arg(truth / 3600.0)));
    }

    void theTimeToAnyThresholdFollowsTheRate() {
        Forecast forecast;
        forecast.kind = Forecast::Kind::reaches;
        forecast.bytesPerHour = -1e9;
        QCOMPARE(secondsUntil(forecast, 10'000'000'000, 4'000'000'000), std::int64_t(6 * 3600));
        QCOMPARE(secondsUntil(forecast, 4'000'000'000, 4'000'000'000), std::int64_t(0));
        forecast.bytesPerHour = 0;
        QCOMPARE(secondsUntil(forecast, 10'000'000'000, 4'000'000'000), std::int64_t(-1));
    }
};

QTEST_GUILESS_MAIN(TestForecast)
#include "tst_forecast.moc"
