// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WarningPolicy.h"

#include <QtTest>

#include <optional>

namespace {

// A fixed start in UTC keeps the steps free of daylight saving changes and of the real clock.
const QDateTime kStart(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
constexpr double kHours4 = 14400;

// One check: the clock moves on by `after` seconds, the check finds `level`, and the policy
// should warn or not.
struct Check {
    // Counted from the check before, not from the start of the row, so the times in a row add up.
    double after;
    Level level;
    bool warn;
};

} // namespace

// Lets the test columns hold these types. The macro has to stand at global scope, after the types
// are complete.
Q_DECLARE_METATYPE(QList<Check>)
Q_DECLARE_METATYPE(Level)

// The level and reminder policy, fed with levels and times alone.
class TestWarningPolicy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QList<Check>>(); }

    // Both limits are strict: below 50 is red, from 50 to below 80 is yellow, and 80 itself is
    // already ok.
    void classifiesStrictlyAgainstBothThresholds_data() {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<Level>("level");
        QTest::newRow("Just below red is red") << 49.99 << Level::red;
        QTest::newRow("Exactly red is yellow") << 50.0 << Level::yellow;
        QTest::newRow("Just below yellow is yellow") << 79.99 << Level::yellow;
        QTest::newRow("Exactly yellow is ok") << 80.0 << Level::ok;
        QTest::newRow("Nothing free is red") << 0.0 << Level::red;
        QTest::newRow("Far above both is ok") << 400.0 << Level::ok;
    }
    void classifiesStrictlyAgainstBothThresholds() {
        QFETCH(double, freeGB);
        QFETCH(Level, level);
        QCOMPARE(classify(freeGB, 80.0, 50.0), level);
    }

    void warnsByTheTransitionTable_data() {
        QTest::addColumn<QList<Check>>("checks");
        using L = Level;
        QTest::newRow("A first yellow warns at once, later yellows within four hours stay silent")
            << QList<Check>{{0, L::yellow, true}, {3600, L::yellow, false}, {7200, L::yellow, false}};
        // The last check comes 14400.001 seconds after the warning. One millisecond is the
        // smallest step QDateTime holds, so this pins the rule to "more than four hours".
        QTest::newRow("Exactly four hours after a warning is no reminder, just past it is")
            << QList<Check>{{0, L::red, true}, {kHours4, L::red, false}, {0.001, L::red, true}};
        // Warnings fall at 0 and 14401 seconds. The check at 28801 is exactly four hours after the
        // second one and stays silent, and the one at 28802 warns.
        QTest::newRow("A reminder restarts the four hours") << QList<Check>{
            {0, L::yellow, true}, {kHours4 + 1, L::yellow, true}, {kHours4, L::yellow, false}, {1, L::yellow, true}};
        QTest::newRow("Yellow then red warns at once") << QList<Check>{{0, L::yellow, true}, {60, L::red, true}};
        // The level is compared with the one last seen, not the one last warned about, so red at
        // 1200 seconds counts as a new worsening.
        QTest::newRow("Red then yellow is silent, back to red warns at once")
            << QList<Check>{{0, L::red, true}, {600, L::yellow, false}, {600, L::red, true}};
        // The silent drop to yellow does not restart the four hours: 7200 + 7200 + 1 is 14401
        // seconds after the red warning.
        QTest::newRow("After red, yellow reminds four hours after the red warning") << QList<Check>{
            {0, L::red, true}, {7200, L::yellow, false}, {7200, L::yellow, false}, {1, L::yellow, true}};
        QTest::newRow("Back at ok, the same level warns again at once")
            << QList<Check>{{0, L::yellow, true}, {60, L::ok, false}, {60, L::yellow, true}};
        QTest::newRow("Ok never warns") << QList<Check>{{0, L::ok, false}, {kHours4 * 2, L::ok, false}};
    }
    void warnsByTheTransitionTable() {
        QFETCH(QList<Check>, checks);
        WarningMemory memory;
        QDateTime now = kStart;
        for (qsizetype i = 0; i < checks.size(); ++i) {
            // The seconds become whole milliseconds, so the step of 0.001 moves the clock by 1 ms.
            now = now.addMSecs(qint64(checks[i].after * 1000.0));
            const WarningStep step = nextWarning(memory, checks[i].level, now);
            QVERIFY2(step.warn == checks[i].warn, qPrintable(QStringLiteral("check %1").arg(i + 1)));
            // The level is remembered after silent checks too, since the next transition is judged
            // against it.
            QCOMPARE(step.memory.level, checks[i].level);
            memory = step.memory;
        }
    }

    void remembersTheTimeOfTheLastWarningAndForgetsItAtOk() {
        const WarningStep first = nextWarning(WarningMemory{}, Level::yellow, kStart);
        QCOMPARE(first.memory.lastWarned, kStart);
        const WarningStep quiet = nextWarning(first.memory, Level::yellow, kStart.addSecs(60));
        // A silent check must leave the time alone. If it moved on with every check, the reminder
        // would never come due.
        QCOMPARE(quiet.memory.lastWarned, kStart);
        const WarningStep ok = nextWarning(quiet.memory, Level::ok, kStart.addSecs(120));
        // Going back to ok resets the time as well as the level, so nothing of the earlier warning
        // can hold back the next one.
        QCOMPARE(ok.memory, (WarningMemory{Level::ok, distantPast()}));
    }
};

QTEST_GUILESS_MAIN(TestWarningPolicy)
#include "tst_warningpolicy.moc"
