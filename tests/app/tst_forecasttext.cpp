// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EarlyWarning.h"
#include "ForecastText.h"
#include "Format.h"
#include "StatusReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Checks the wording of forecasts and early warnings, the decision whether an early warning goes
// out, and the status output as a line of text and as JSON. The test is table-driven: Qt Test runs
// a slot once for each row that its `_data` partner adds, and the slot fetches its columns by
// name. Forecast and EarlyWarningMemory are registered as metatypes so that they can be such
// columns. Expected texts stand in German and English, and the locale of the run picks one of
// them. Times are seconds and sizes decimal gigabytes, turned into bytes just before a call.
Q_DECLARE_METATYPE(Forecast)
Q_DECLARE_METATYPE(EarlyWarningMemory)

namespace {

constexpr std::int64_t kHour = 3600;
// A fixed present handed to the code under test, so results do not depend on the machine's clock.
constexpr std::int64_t kNow = 1'767'225'600;

// A negative rate means free space shrinks; the default is a loss of 1 GB an hour. `seconds` is
// what the forecast claims, which the policy rows below deliberately let differ from the time they
// expect.
Forecast reaching(ForecastLevel level, std::int64_t seconds, double bytesPerHour = -1e9, bool recurring = false) {
    Forecast forecast;
    forecast.kind = Forecast::Kind::reaches;
    forecast.level = level;
    forecast.seconds = seconds;
    forecast.bytesPerHour = bytesPerHour;
    forecast.recurring = recurring;
    return forecast;
}

// For the kinds without a crossing: level, seconds and rate keep their defaults.
Forecast of(Forecast::Kind kind) {
    Forecast forecast;
    forecast.kind = kind;
    return forecast;
}

// The run in German (the source language) or English (LANGUAGE=en, a second run of this test).
bool english() {
    // Any language but English counts as the German run.
    return appLocale().language() == QLocale::English;
}

} // namespace

// The forecast's texts, the early-warning policy and the status output of the command line.
class TestForecastText : public QObject {
    Q_OBJECT

private slots:
    // The other slots choose their expected text by english(), so an English run that fell back to
    // German would pass them all. This comparison with the environment is what catches it; an
    // unset LANGUAGE expects German.
    void theRunIsInTheLanguageAskedFor() { QCOMPARE(english(), qgetenv("LANGUAGE").startsWith("en")); }

    // The rows sit on the edges between the units: under an hour, whole hours up to 48, then whole
    // days.
    void durations_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("nothing left") << qint64(0) << "weniger als 1 Stunde"
                                      << "less than 1 hour";
        QTest::newRow("59 minutes") << qint64(59 * 60) << "weniger als 1 Stunde"
                                    << "less than 1 hour";
        QTest::newRow("one hour") << qint64(kHour) << "1 Stunde"
                                  << "1 hour";
        // 7140 s / 3600 = 1.98, cut down to 1: a duration never promises more time than is left.
        QTest::newRow("an hour and 59 minutes is still one") << qint64(2 * kHour - 60) << "1 Stunde"
                                                             << "1 hour";
        QTest::newRow("two hours") << qint64(2 * kHour) << "2 Stunden"
                                   << "2 hours";
        // 172799 s is one second short of the switch to days.
        QTest::newRow("47 hours and a bit stay hours") << qint64(48 * kHour - 1) << "47 Stunden"
                                                       << "47 hours";
        // The German is the dative "Tagen" because the duration is placed after "in etwa".
        QTest::newRow("48 hours are two days") << qint64(48 * kHour) << "2 Tagen"
                                               << "2 days";
        // 71 / 24 = 2.96, cut down to 2 as with hours.
        QTest::newRow("71 hours are still two days") << qint64(71 * kHour) << "2 Tagen"
                                                     << "2 days";
        QTest::newRow("a year") << qint64(365 * 24 * kHour) << "365 Tagen"
                                << "365 days";
    }
    void durations() {
        QFETCH(qint64, seconds);
        QFETCH(QString, german);
        QFETCH(QString, inEnglish);
        QCOMPARE(forecastDuration(seconds), english() ? inEnglish : german);
    }

    void menuRows_data() {
        QTest::addColumn<Forecast>("forecast");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("yellow next") << reaching(ForecastLevel::yellow, 5 * 24 * kHour)
                                     << "Prognose: Gelb in etwa 5 Tagen"
                                     << "Forecast: yellow in about 5 days";
        QTest::newRow("red next") << reaching(ForecastLevel::red, 20 * kHour) << "Prognose: Rot in etwa 20 Stunden"
                                  << "Forecast: red in about 20 hours";
        // 600 s has no number to show, so the duration's whole phrase follows "in about"
        // unchanged.
        QTest::newRow("full next") << reaching(ForecastLevel::full, 600)
                                   << "Prognose: voll in etwa weniger als 1 Stunde"
                                   << "Forecast: full in about less than 1 hour";
        // Without a crossing to announce, the row carries neither a level nor a duration.
        QTest::newRow("no decline") << of(Forecast::Kind::noDecline) << "Prognose: kein Rückgang"
                                    << "Forecast: no decline";
        QTest::newRow("too little history") << of(Forecast::Kind::notEnoughData) << "Prognose: noch zu wenig Daten"
                                            << "Forecast: not enough data yet";
    }
    void menuRows() {
        QFETCH(Forecast, forecast);
        QFETCH(QString, german);
        QFETCH(QString, inEnglish);
        QCOMPARE(forecastMenuText(forecast), english() ? inEnglish : german);
    }

    // `seconds` and `thresholdGB` are expected even where nothing is posted: the decision reports
    // the time left and the line it looked at either way. -1 stands for no time at all.
    void earlyWarningPolicy_data() {
        QTest::addColumn<Forecast>("forecast");
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<EarlyWarningMemory>("memory");
        QTest::addColumn<bool>("post");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("thresholdGB");
        const EarlyWarningMemory never;
        // Leaves the fields about the line and the last posts at their defaults. A negative
        // `hoursAgo` puts the post in the future.
        const auto posted = [](std::int64_t hoursAgo, std::int64_t secondsLeft) {
            EarlyWarningMemory memory;
            memory.postedAt = kNow - hoursAgo * kHour;
            memory.secondsLeftThen = secondsLeft;
            return memory;
        };
        // Falling 1 GB an hour: 70 GB free is 20 hours above red (50 GB).
        const Forecast falling = reaching(ForecastLevel::red, 10 * kHour);
        // The forecast claims 10 hours, yet 20 are expected: the time is worked out from the free
        // space passed in, (70 - 50) GB at 1 GB an hour.
        QTest::newRow("red within 24 hours: posted") << falling << 70.0 << never << true << qint64(20 * kHour) << 50.0;
        QTest::newRow("red in 30 hours: not yet") << falling << 80.0 << never << false << qint64(30 * kHour) << 50.0;
        QTest::newRow("red in exactly 24 hours: posted")
            << falling << 74.0 << never << true << qint64(24 * kHour) << 50.0;
        // With the 30-hour row above, this pins the limit somewhere from 25 up to below 30 hours,
        // not at 24 sharp.
        QTest::newRow("red in 25 hours: posted, a day ahead even if the fill runs a little faster")
            << falling << 75.0 << never << true << qint64(25 * kHour) << 50.0;
        {
            // Daily dips whose lows fall: the next one, 20 hours from now, ends 2 GB under red.
            Forecast dips = reaching(ForecastLevel::red, 20 * kHour, -0.1e9);
            // At 0.1 GB an hour the trend alone would take (90 - 50) / 0.1 = 400 hours to red. The
            // 20 hours expected are those of the next low, whose 48 GB lie under the 50 GB line.
            dips.lowPeriod = 24 * kHour;
            dips.nextLowIn = 20 * kHour;
            dips.nextLowBytes = 48e9;
            dips.lowFallPerPeriod = 2e9;
            // Two early warnings came for the dip of yesterday (announced for 10 hours ago), which
            // stayed above red.
            EarlyWarningMemory spent = posted(30, 20 * kHour);
            // The same line as the red threshold passed in, so the two posts count for the present
            // event.
            spent.lineBytes = 50'000'000'000;
            spent.postedForLine = 2;
            spent.dueAt = kNow - kHour;
            spent.duringPattern = true;
            // Just one post falls within the last 24 hours, so the limit of three a day does not
            // decide these rows.
            spent.lastPosts = {0, kNow - 30 * kHour, kNow - 18 * kHour};
            QTest::newRow("the dip announced stayed above red, the next one crosses: posted")
                << dips << 90.0 << spent << true << qint64(20 * kHour) << 50.0;
            // This memory and the two after it each change one field of `spent`, so that field
            // alone turns the result to quiet.
            EarlyWarningMemory reached = spent;
            reached.lineReached = true;
            QTest::newRow("a dip reached red since the warnings: quiet")
                << dips << 90.0 << reached << false << qint64(20 * kHour) << 50.0;
            EarlyWarningMemory noPattern = spent;
            noPattern.duringPattern = false;
            QTest::newRow("the crossing announced was no dip of a pattern: quiet")
                << dips << 90.0 << noPattern << false << qint64(20 * kHour) << 50.0;
            // Posted 30 hours ago with 35 hours left makes 5 hours from now. dueAt still lies in
            // the past, so the quiet comes from postedAt plus secondsLeftThen.
            EarlyWarningMemory sameDip = spent;
            sameDip.secondsLeftThen = 35 * kHour; // announced for 5 hours from now
            QTest::newRow("the dip announced is still to come: quiet")
                << dips << 90.0 << sameDip << false << qint64(20 * kHour) << 50.0;
        }
        // Red is behind, so the line is 1 GB, which counts as full: (10 - 1) GB at 1 GB an hour is
        // 9 hours.
        QTest::newRow("already red, full within 24 hours: posted")
            << reaching(ForecastLevel::full, 5 * kHour) << 10.0 << never << true << qint64(9 * kHour) << 1.0;
        // The figures of the first row, with only the recurring flag set: a swing that comes back
        // by itself is no reason to warn.
        QTest::newRow("the daily pattern: not posted") << reaching(ForecastLevel::red, 10 * kHour, -1e9, true) << 70.0
                                                       << never << false << qint64(20 * kHour) << 50.0;
        QTest::newRow("no decline: not posted")
            << of(Forecast::Kind::noDecline) << 51.0 << never << false << qint64(-1) << 50.0;
        QTest::newRow("too little history: not posted")
            << of(Forecast::Kind::notEnoughData) << 51.0 << never << false << qint64(-1) << 50.0;
        // 12 hours are left, more than half of 20, and the 12-hour pause has an hour to run, so
        // neither reason for a repeat holds.
        QTest::newRow("one posted 11 hours ago with 20 hours left: quiet")
            << falling << 62.0 << posted(11, 20 * kHour) << false << qint64(12 * kHour) << 50.0;
        QTest::newRow("one posted 12 hours ago: posted again")
            << falling << 62.0 << posted(12, 20 * kHour) << true << qint64(12 * kHour) << 50.0;
        // Exactly half of 20 hours is enough, and it overrides the pause after just 2 hours.
        QTest::newRow("the time left has halved within the 12 hours: posted")
            << falling << 60.0 << posted(2, 20 * kHour) << true << qint64(10 * kHour) << 50.0;
        QTest::newRow("exactly at red: nothing left to foretell")
            << falling << 50.0 << never << false << qint64(0) << 50.0;
        // Free space is already 0.5 GB under the line; the time left is held at 0 instead of going
        // negative.
        QTest::newRow("full already: nothing left to foretell")
            << reaching(ForecastLevel::full, 0) << 0.5 << never << false << qint64(0) << 1.0;
        // 1.5 hours is half of 3, but a repeat for halving needs at least 2 hours left.
        QTest::newRow("halved, but less than 2 hours left: quiet")
            << falling << 51.5 << posted(1, 3 * kHour) << false << qint64(1.5 * kHour) << 50.0;
        // The post lies 5 hours ahead of now. Waiting for the clock to pass it would hold warnings
        // back for 17 hours.
        QTest::newRow("a clock set back since the last one: posted")
            << falling << 62.0 << posted(-5, 20 * kHour) << true << qint64(12 * kHour) << 50.0;
        {
            // The event's one early warning came for a halved time (the daily cap held its first);
            // the time left has halved again since.
            EarlyWarningMemory halvedOnce = posted(1, 10 * kHour);
            // 4 hours is under half of the 10 noted and over the 2-hour floor, so both of those
            // rules would let it pass; halvedPosted records that the event has used its repeat.
            halvedOnce.lineBytes = 50'000'000'000;
            halvedOnce.postedForLine = 1;
            halvedOnce.halvedPosted = true;
            QTest::newRow("the time left halved again, once counted already: quiet")
                << falling << 54.0 << halvedOnce << false << qint64(4 * kHour) << 50.0;
        }
        {
            // Red was lowered from 55 GB since the last one: a new event, due at once but for the
            // three posted within the day.
            EarlyWarningMemory three = posted(2, 10 * kHour);
            // The post is 2 hours old and the time left has grown from 10 to 20 hours. Only the
            // different line makes a warning due here.
            three.lineBytes = 55'000'000'000;
            three.postedForLine = 1;
            three.lastPosts = {kNow - 22 * kHour, kNow - 12 * kHour, kNow - 2 * kHour};
            QTest::newRow("three within the last day: quiet")
                << falling << 70.0 << three << false << qint64(20 * kHour) << 50.0;
            // Leaves two posts within 24 hours, so there is room for a third.
            three.lastPosts[0] = kNow - 25 * kHour;
            QTest::newRow("the first of three more than a day ago: posted")
                << falling << 70.0 << three << true << qint64(20 * kHour) << 50.0;
        }
    }
    void earlyWarningPolicy() {
        QFETCH(Forecast, forecast);
        QFETCH(double, freeGB);
        QFETCH(EarlyWarningMemory, memory);
        QFETCH(bool, post);
        QFETCH(qint64, seconds);
        QFETCH(double, thresholdGB);
        // Red stays at 50 GB for all rows; a row about "full" gets its 1 GB from the decision.
        const EarlyWarningDecision decision =
            decideEarlyWarning(forecast, static_cast<std::int64_t>(freeGB * 1e9), 50.0, kNow, memory);
        QCOMPARE(decision.post, post);
        QCOMPARE(decision.seconds, seconds);
        QCOMPARE(decision.thresholdGB, thresholdGB);
        // A post must renew the memory, or the next check would post again. A refusal must leave
        // postedAt alone, or checks would keep pushing the end of the pause ahead.
        if (post) {
            QCOMPARE(decision.memory.postedAt, std::optional<std::int64_t>(kNow));
            QCOMPARE(decision.memory.secondsLeftThen, seconds);
        } else {
            QCOMPARE(decision.memory.postedAt, memory.postedAt);
        }
    }

    void earlyWarningTexts() {
        EarlyWarningDecision decision;
        // The 10 s over must vanish in the text: "5 hours".
        decision.seconds = 5 * kHour + 10;
        decision.thresholdGB = 50;
        if (english()) {
            QCOMPARE(earlyWarningTitle(), QStringLiteral("⏳ Storage running out soon"));
            QCOMPARE(earlyWarningBody(decision),
                     QStringLiteral("At the current rate, in about 5 hours less than 50.0 GB will be free."));
        } else {
            QCOMPARE(earlyWarningTitle(), QStringLiteral("⏳ Speicher bald knapp"));
            QCOMPARE(earlyWarningBody(decision),
                     QStringLiteral("Bei gleichbleibendem Verbrauch sind in etwa 5 Stunden weniger als 50,0 GB frei."));
        }
    }

    void statusLineForPeople() {
        // In order: free, total, yellow, red, forecast. Values under 100 GB show one decimal, 271
        // GB none, and the separator follows the locale.
        StatusFigures figures{84'400'000'000, 271'000'000'000, 80, 50, of(Forecast::Kind::noDecline)};
        QCOMPARE(statusLine(figures),
                 english() ? QStringLiteral("84.4 GB free of 271 GB · yellow < 80.0 GB · red < 50.0 GB · Forecast: no "
                                            "decline")
                           : QStringLiteral("84,4 GB frei von 271 GB · Gelb < 80,0 GB · Rot < 50,0 GB · Prognose: kein "
                                            "Rückgang"));
    }

    // The figures of a check come from the volume, the thresholds and the history up to it.
    void statusFiguresOfACheck() {
        // Three days of rows ten minutes apart, falling by 1 GB a day to 150 GB now. From there to
        // yellow is 150 - 80 = 70 GB, hence the 70 days expected below.
        std::vector<HistoryRow> history;
        for (std::int64_t t = kNow - 3 * 24 * kHour; t < kNow; t += 600)
            history.push_back(
                HistoryRow{t, 150'000'000'000 + (kNow - t) * 1'000'000'000 / (24 * kHour), 271'000'000'000, false});
        const StatusFigures figures =
            statusFigures(Capacity{150'000'000'000, 0, 271'000'000'000}, 80, 50, history, kNow);
        QCOMPARE(figures.freeBytes, std::int64_t(150'000'000'000));
        QCOMPARE(figures.totalBytes, std::int64_t(271'000'000'000));
        QCOMPARE(figures.forecast.kind, Forecast::Kind::reaches);
        QCOMPARE(figures.forecast.level, ForecastLevel::yellow);
        QCOMPARE(figures.forecast.seconds, std::int64_t(70 * 24 * kHour));
        // An empty history gives "not enough data", not "no decline".
        QCOMPARE(statusFigures(Capacity{150'000'000'000, 0, 271'000'000'000}, 80, 50, {}, kNow).forecast.kind,
                 Forecast::Kind::notEnoughData);
        QCOMPARE(statusUnreadableMessage(QStringLiteral("/home")),
                 english() ? QStringLiteral("The storage space of /home cannot be read.")
                           : QStringLiteral("Der Speicherplatz von /home kann nicht gelesen werden."));
    }

    void statusJsonForScripts_data() {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<Forecast>("forecast");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QVariant>("forecastLevel"); // null: JSON null
        QTest::addColumn<QVariant>("forecastSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("ok, yellow in 3 days") << 84.4 << reaching(ForecastLevel::yellow, 3 * 24 * kHour) << "ok"
                                              << QVariant("yellow") << QVariant(qint64(3 * 24 * kHour)) << "84";
        // The level is judged on the bytes and the text is rounded: 79.5 GB is yellow although it
        // reads "80".
        QTest::newRow("yellow, no decline")
            << 79.5 << of(Forecast::Kind::noDecline) << "yellow" << QVariant() << QVariant() << "80";
        QTest::newRow("red, full in 2 hours") << 12.0 << reaching(ForecastLevel::full, 2 * kHour) << "red"
                                              << QVariant("full") << QVariant(qint64(2 * kHour)) << "12";
        QTest::newRow("at the yellow threshold is not below it")
            << 80.0 << of(Forecast::Kind::notEnoughData) << "ok" << QVariant() << QVariant() << "80";
    }
    void statusJsonForScripts() {
        QFETCH(double, freeGB);
        QFETCH(Forecast, forecast);
        QFETCH(QString, level);
        QFETCH(QVariant, forecastLevel);
        QFETCH(QVariant, forecastSeconds);
        QFETCH(QString, text);
        // The cast may cut a fraction of a byte, so free_bytes is compared below with this field
        // and not with freeGB.
        const StatusFigures figures{static_cast<std::int64_t>(freeGB * 1e9), 271'000'000'000, 80, 50, forecast};
        const QByteArray json = statusJson(figures);
        // A script can read the output as a single line. The tooltip holds a line break of its
        // own, which must therefore arrive escaped.
        QVERIFY(json.endsWith('\n'));
        QCOMPARE(json.count('\n'), 1);
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("free_bytes").toInteger(), figures.freeBytes);
        QCOMPARE(object.value("total_bytes").toInteger(), qint64(271'000'000'000));
        QCOMPARE(object.value("level").toString(), level);
        QCOMPARE(object.value("class").toString(), level);
        QCOMPARE(object.value("yellow_gb").toDouble(), 80.0);
        QCOMPARE(object.value("red_gb").toDouble(), 50.0);
        if (forecastLevel.isValid()) {
            QCOMPARE(object.value("forecast_level").toString(), forecastLevel.toString());
            QCOMPARE(object.value("forecast_seconds").toInteger(), forecastSeconds.toLongLong());
        } else {
            // A missing key reads as undefined, for which isNull() is false, so both keys must be
            // present with the value null.
            QVERIFY(object.value("forecast_level").isNull());
            QVERIFY(object.value("forecast_seconds").isNull());
        }
        QCOMPARE(object.value("text").toString(), text);
        QCOMPARE(object.value("tooltip").toString(),
                 (english() ? QStringLiteral("Halvory – %1 free\n") : QStringLiteral("Halvory – %1 frei\n"))
                         .arg(formatGB(freeGB)) +
                     forecastMenuText(forecast));
        // Without snapshots of the folders, the growth list is empty.
        QCOMPARE(object.value("growth").toArray(), QJsonArray());
        // The eleven keys read above. The count also proves that "growth" exists, since a missing
        // key would read as an empty array too; a new key has to be added here.
        QCOMPARE(object.keys().size(), 11);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include follows because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestForecastText)
#include "tst_forecasttext.moc"
