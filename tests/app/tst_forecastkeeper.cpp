// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "ForecastText.h"
#include "HistoryWindow.h"
#include "Traces.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <map>

Q_DECLARE_METATYPE(std::vector<HistoryRow>)

namespace {

const QDateTime kStart(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);

// The history file of a rig as the next launch would read it.
std::vector<HistoryRow> rowsOnDisk(const AppRig& rig) {
    std::vector<HistoryRow> rows;
    readHistory(rig.stateDir.filePath(QStringLiteral("history.csv")), &rows);
    return rows;
}

// An early warning as the keeper posted it, with the check it came at.
struct Posted {
    std::int64_t time;
    std::int64_t freeBytes;
    EarlyWarningDecision decision;
};

// Feeds `rows` to a keeper of its own (default thresholds: 80 and 50 GB), one check per row.
std::vector<Posted> earlyWarningsOver(const std::vector<HistoryRow>& rows) {
    QTemporaryDir state;
    Preferences preferences;
    ForecastKeeper keeper(preferences, state.filePath(QStringLiteral("history.csv")));
    std::vector<Posted> posted;
    HistoryRow current;
    QObject::connect(&keeper, &ForecastKeeper::earlyWarningDue, [&](const EarlyWarningDecision& decision) {
        posted.push_back({current.time, current.freeBytes, decision});
    });
    for (const HistoryRow& row : rows) {
        current = row;
        StorageStatus status;
        status.capacity = Capacity{row.freeBytes, 0, row.totalBytes};
        status.checkedAt = QDateTime::fromSecsSinceEpoch(row.time, Qt::UTC);
        keeper.record(status);
    }
    return posted;
}

} // namespace

// What the running program keeps of each check: the history rows, the forecast row of the menu,
// the early warning, and the one "Verlauf" window.
class TestForecastKeeper : public QObject {
    Q_OBJECT
private slots:
    void init();
    void eachCheckAppendsOneRow_data();
    void eachCheckAppendsOneRow();
    void theRowAfterACleanupIsMarked();
    void theHistoryIsReadOnceAtTheFirstCheck();
    void aRowThatCannotBeWrittenIsSilentAndKept();
    void theForecastRowFollowsEachCheck();
    void theForecastUsesTheThresholdsInForce();
    void aSteadyFillPostsOneEarlyWarning();
    void oneEarlyWarningPerEvent_data();
    void oneEarlyWarningPerEvent();
    void theHistoryWindowIsOneWindow();
    void anOpenHistoryWindowShowsEachCheck();
};

void TestForecastKeeper::init() {
    clearPreferences();
    Preferences().setDidSetupLogin(true);
}

void TestForecastKeeper::eachCheckAppendsOneRow_data() {
    QTest::addColumn<QList<double>>("freeGB");
    QTest::addColumn<int>("cleanupAfter"); // -1: no cleanup run

    QTest::newRow("three checks without a cleanup are three plain rows") << QList<double>{150, 149, 148} << -1;
    QTest::newRow("a cleanup after the first check marks the second row") << QList<double>{150, 149, 170} << 0;
    QTest::newRow("a cleanup after the second check marks the third row") << QList<double>{150, 149, 170} << 1;
}

void TestForecastKeeper::eachCheckAppendsOneRow() {
    QFETCH(QList<double>, freeGB);
    QFETCH(int, cleanupAfter);

    AppRig rig;
    rig.clock.set(kStart);
    rig.setFreeGB(freeGB.at(0));
    rig.delegate.start();
    for (qsizetype i = 1; i < freeGB.size(); ++i) {
        rig.clock.advance(300);
        rig.setFreeGB(freeGB.at(i));
        if (i - 1 == cleanupAfter)
            emit rig.delegate.cleanup().finished(); // the monitor checks at once
        else
            rig.delegate.monitor().checkNow();
    }

    const std::vector<HistoryRow> rows = rowsOnDisk(rig);
    QCOMPARE(rows.size(), size_t(freeGB.size()));
    for (qsizetype i = 0; i < freeGB.size(); ++i) {
        QCOMPARE(rows[i].time, kStart.toSecsSinceEpoch() + 300 * i);
        QCOMPARE(rows[i].freeBytes, std::llround(freeGB.at(i) * 1e9));
        QCOMPARE(rows[i].totalBytes, 494'400'000'000);
        QCOMPARE(rows[i].cleanup, cleanupAfter >= 0 && i == cleanupAfter + 1);
    }
    QCOMPARE(rig.delegate.forecast().history().rows(), rows);
}

void TestForecastKeeper::theRowAfterACleanupIsMarked() {
    // The mark goes on the next check only, also when that check is the timer's.
    AppRig rig;
    rig.clock.set(kStart);
    rig.delegate.start();
    rig.capacity.reset(); // the check right after the run reads nothing
    emit rig.delegate.cleanup().finished();
    rig.setFreeGB(170);
    rig.clock.advance(300);
    rig.delegate.monitor().checkNow();
    rig.clock.advance(300);
    rig.delegate.monitor().checkNow();

    const std::vector<HistoryRow> rows = rowsOnDisk(rig);
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].cleanup, false);
    QCOMPARE(rows[1].cleanup, true);
    QCOMPARE(rows[2].cleanup, false);
}

void TestForecastKeeper::theHistoryIsReadOnceAtTheFirstCheck() {
    AppRig rig;
    const QString path = rig.stateDir.filePath(QStringLiteral("history.csv"));
    const std::int64_t now = kStart.toSecsSinceEpoch();
    QVERIFY(replaceFileWhole(path, historyHeader() +
                                       historyLine({now - 7200, 160'000'000'000, 494'400'000'000, false}) +
                                       historyLine({now - 3600, 155'000'000'000, 494'400'000'000, true})) == 0);
    rig.clock.set(kStart);
    rig.delegate.start();
    QCOMPARE(rig.delegate.forecast().history().rows().size(), size_t(3));
    // A row another tool adds while we run is not read again: our own rows are what we keep.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(historyLine({now + 10, 1, 494'400'000'000, false}));
    file.close();
    rig.clock.advance(300);
    rig.delegate.monitor().checkNow();
    QCOMPARE(rig.delegate.forecast().history().rows().size(), size_t(4));
    QCOMPARE(rig.delegate.forecast().history().rows().back().freeBytes, 150'400'000'000);
}

void TestForecastKeeper::aRowThatCannotBeWrittenIsSilentAndKept() {
    AppRig rig;
    // A file where the folder should be: nothing can be written below it.
    QVERIFY(replaceFileWhole(rig.stateDir.filePath(QStringLiteral("blocked")), "x") == 0);
    Preferences preferences;
    ForecastKeeper keeper(preferences, rig.stateDir.filePath(QStringLiteral("blocked/history.csv")));
    QSignalSpy forecasts(&keeper, &ForecastKeeper::forecastChanged);
    StorageStatus status;
    status.capacity = Capacity{150'400'000'000, 0, 494'400'000'000};
    status.checkedAt = kStart;
    keeper.record(status);
    QCOMPARE(forecasts.size(), 1);
    QCOMPARE(keeper.history().rows().size(), size_t(1));
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->windowTitle()));
    QVERIFY(rig.notifier.posted.isEmpty());
}

void TestForecastKeeper::theForecastRowFollowsEachCheck() {
    AppRig rig;
    rig.clock.set(kStart);
    rig.setFreeGB(150);
    rig.delegate.start();
    QCOMPARE(rig.delegate.tray().forecastAction()->text(), QStringLiteral("Prognose: noch zu wenig Daten"));
    QVERIFY(!rig.delegate.tray().forecastAction()->isEnabled());
    // Two days of a steady 1 GB an hour: yellow (80 GB) in about 20 hours from 100 GB.
    for (int hour = 1; hour <= 50; ++hour) {
        rig.clock.advance(3600);
        rig.setFreeGB(150 - hour);
        rig.delegate.monitor().checkNow();
    }
    QCOMPARE(rig.delegate.tray().forecastAction()->text(), QStringLiteral("Prognose: Gelb in etwa 20 Stunden"));
}

// The keeper alone: each check's forecast is made against the thresholds in force at that check,
// and the chart is given the same ones.
void TestForecastKeeper::theForecastUsesTheThresholdsInForce() {
    QTemporaryDir folder;
    const QString history = folder.filePath(QStringLiteral("history.csv"));
    const std::int64_t now = kStart.toSecsSinceEpoch();
    QByteArray text = historyHeader();
    for (int hour = 48; hour >= 1; --hour) // 1 GB an hour down to 100 GB an hour ago
        text += historyLine({now - hour * 3600, std::int64_t((100 + hour - 1) * 1e9), 494'400'000'000, false});
    QCOMPARE(replaceFileWhole(history, text), 0);
    Preferences preferences(folder.filePath(QStringLiteral("halvory.conf")));
    ForecastKeeper keeper(preferences, history);
    QSignalSpy texts(&keeper, &ForecastKeeper::forecastChanged);

    const auto check = [](int hour) {
        StorageStatus status;
        status.capacity = Capacity{std::int64_t((99 - hour) * 1e9), 0, 494'400'000'000};
        status.checkedAt = kStart.addSecs(hour * 3600);
        return status;
    };
    keeper.record(check(0)); // reads the history
    QCOMPARE(keeper.history().rows().size(), size_t(49));
    for (const auto& [hour, yellow] : {std::pair(1, 80.0), std::pair(2, 96.0)}) {
        if (yellow != preferences.yellowGB())
            QVERIFY(preferences.setThresholds(yellow, preferences.redGB()).saved());
        const StorageStatus status = check(hour);
        const HistoryRow row{status.checkedAt.toSecsSinceEpoch(), status.capacity.free, status.capacity.total, false};
        const Forecast expected = forecastFrom(keeper.history().rows(), row, yellow, 50.0);
        QCOMPARE(expected.kind, Forecast::Kind::reaches);
        QCOMPARE(expected.level, ForecastLevel::yellow);

        keeper.record(status);
        QVERIFY(keeper.forecast());
        QCOMPARE(keeper.forecast()->kind, expected.kind);
        QCOMPARE(keeper.forecast()->level, expected.level);
        QCOMPARE(keeper.forecast()->seconds, expected.seconds);
        QCOMPARE(texts.last().at(0).toString(), forecastMenuText(expected));
        QCOMPARE(keeper.chartData().yellowGB, yellow);
        QCOMPARE(keeper.chartData().redGB, 50.0);
        QCOMPARE(keeper.chartData().now, row.time);
        QCOMPARE(keeper.chartData().rows.back(), row);
    }
    // 96 GB is 2 GB away at 1 GB an hour: far sooner than 80 GB was.
    QVERIFY2(keeper.forecast()->seconds < 4 * 3600, qPrintable(QString::number(keeper.forecast()->seconds)));
}

void TestForecastKeeper::aSteadyFillPostsOneEarlyWarning() {
    AppRig rig;
    rig.clock.set(kStart);
    rig.setFreeGB(100);
    rig.delegate.start();
    const auto earlyWarnings = [&rig] {
        QList<Notifier::Message> found;
        for (const Notifier::Message& message : rig.notifier.posted)
            if (message.title == QStringLiteral("⏳ Speicher bald knapp"))
                found += message;
        return found;
    };
    // 1 GB an hour down from 100 GB: after a day of history, red (50 GB) is less than a day away.
    int hour = 0;
    while (earlyWarnings().isEmpty() && hour < 40) {
        ++hour;
        rig.clock.advance(3600);
        rig.setFreeGB(100 - hour);
        rig.delegate.monitor().checkNow();
    }
    QCOMPARE(earlyWarnings().size(), 1);
    QVERIFY2(hour >= 24 && hour <= 28, qPrintable(QString::number(hour)));
    const Notifier::Message early = earlyWarnings().first();
    static const QRegularExpression body(
        QStringLiteral(R"(^Bei gleichbleibendem Verbrauch sind in etwa 2\d Stunden weniger als 50,0 GB frei\.$)"));
    QVERIFY2(body.match(early.body).hasMatch(), qPrintable(early.body));
    QCOMPARE(early.identifier, QStringLiteral("ssd-warning"));
    // Remembered between checks: not again within 12 hours while the time left has not halved.
    for (int more = 0; more < 4; ++more) {
        rig.clock.advance(3600);
        rig.setFreeGB(100 - ++hour);
        rig.delegate.monitor().checkNow();
    }
    QCOMPARE(earlyWarnings().size(), 1);
}

void TestForecastKeeper::oneEarlyWarningPerEvent_data() {
    using namespace traces;
    QTest::addColumn<std::vector<HistoryRow>>("rows");
    QTest::addColumn<int>("mostInAll");
    QTest::addColumn<bool>("warnedAnHourBeforeRed"); // red is crossed, and an early warning came an hour before

    const std::int64_t start = kEnd - 10 * kDay;
    const auto hoursIn = [start](double t) { return (t - double(start)) / kHour; };
    QTest::newRow("a fill of 20 GB a day into a full disk that stays full for days")
        << trace(10, [=](double t) { return std::max(0.0, 130 - 20 * hoursIn(t) / 24) * GB; }) << 4 << true;
    QTest::newRow("a runaway writer of 3 GB an hour after a calm week, until full")
        << trace(10, [=](double t) { return std::max(0.0, 150 - 3 * std::max(0.0, hoursIn(t) - 7 * 24)) * GB; }) << 4
        << true;
    QTest::newRow("a download of 80 GB in an hour after a calm week, then nothing")
        << trace(8.5, [=](double t) { return (140 - 80 * std::clamp(hoursIn(t) - 9 * 24, 0.0, 1.0)) * GB; }) << 0
        << false;
}

// One notification per event: none at or below the line it warns about, at most two for one
// crossing, never more than three within a day, and none for a step that stopped.
void TestForecastKeeper::oneEarlyWarningPerEvent() {
    QFETCH(std::vector<HistoryRow>, rows);
    QFETCH(int, mostInAll);
    QFETCH(bool, warnedAnHourBeforeRed);

    const std::vector<Posted> posted = earlyWarningsOver(rows);
    QString told;
    for (const Posted& p : posted)
        told += QStringLiteral("%1 h: %2 GB free, %3 h to %4 GB; ")
                    .arg((p.time - rows.front().time) / 3600.0, 0, 'f', 1)
                    .arg(p.freeBytes / 1e9, 0, 'f', 1)
                    .arg(p.decision.seconds / 3600.0, 0, 'f', 1)
                    .arg(p.decision.thresholdGB);
    QVERIFY2(int(posted.size()) <= mostInAll, qPrintable(told));
    std::map<double, int> perLine;
    for (const Posted& p : posted) {
        QVERIFY2(double(p.freeBytes) > p.decision.thresholdGB * 1e9, qPrintable(told));
        QVERIFY2(++perLine[p.decision.thresholdGB] <= 2, qPrintable(told));
        const auto inDay = std::count_if(posted.begin(), posted.end(),
                                         [&p](const Posted& q) { return q.time <= p.time && p.time - q.time < 86400; });
        QVERIFY2(inDay <= 3, qPrintable(told));
    }
    if (warnedAnHourBeforeRed) {
        const auto red = std::find_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r.freeBytes < 50e9; });
        QVERIFY(red != rows.end());
        QVERIFY2(std::any_of(posted.begin(), posted.end(), [&](const Posted& p) { return p.time <= red->time - 3600; }),
                 qPrintable(told));
    }
}

void TestForecastKeeper::theHistoryWindowIsOneWindow() {
    AppRig rig;
    rig.delegate.start();
    QVERIFY(!rig.delegate.historyWindow().window());
    rig.delegate.tray().historyAction()->trigger();
    HistoryWindow* first = rig.delegate.historyWindow().window();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowTitle(), QStringLiteral("Verlauf"));
    first->close();
    rig.delegate.tray().historyAction()->trigger();
    rig.delegate.tray().historyAction()->trigger();
    QCOMPARE(rig.delegate.historyWindow().window(), first);
    QVERIFY(first->isVisible());
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += qobject_cast<HistoryWindow*>(widget) && widget->isVisible() ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestForecastKeeper::anOpenHistoryWindowShowsEachCheck() {
    AppRig rig;
    rig.clock.set(kStart);
    rig.delegate.start();
    rig.delegate.tray().historyAction()->trigger();
    HistoryChart* chart = rig.delegate.historyWindow().window()->chart();
    const QPointF before = chart->positionOf(kStart.toSecsSinceEpoch(), 150.4);
    rig.clock.advance(3600);
    rig.delegate.monitor().checkNow();
    // The chart now ends an hour later, so the first check moved left.
    QVERIFY(chart->positionOf(kStart.toSecsSinceEpoch(), 150.4).x() < before.x());
}

QTEST_MAIN(TestForecastKeeper)
#include "tst_forecastkeeper.moc"
