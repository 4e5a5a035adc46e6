// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WakeWatcher.h"

#include <QTest>

#include <vector>

// Checks that a sleep of the machine is told from two clocks: the boot clock runs on while it
// sleeps, the monotonic one stands still. The table-driven test scripts pairs of readings and
// expects a report once the gap between the clocks has grown by two seconds since the start or the
// last report; the other tests use the real clocks and a WakeWatcher with no system bus.
class TestWakeWatcher : public QObject {
    Q_OBJECT
private slots:
    void detector_data();
    void detector();
    void realClocksNeverRunBackwards();
    void withoutSystemBusTheClockChangeNoticeServes();
};

namespace {
constexpr std::int64_t kSecond = 1'000'000'000;
}

using Readings = std::vector<ClockReading>;
using Answers = std::vector<bool>;
Q_DECLARE_METATYPE(Readings)
Q_DECLARE_METATYPE(Answers)

void TestWakeWatcher::detector_data() {
    QTest::addColumn<Readings>("readings"); // the first is taken at construction
    QTest::addColumn<Answers>("answers");   // one per later reading

    // The gap is 100 seconds from the start, as after an earlier sleep, and the first row still
    // expects no report: what counts is growth over the first reading.
    const std::int64_t boot = 1000 * kSecond;
    const std::int64_t mono = 900 * kSecond;
    QTest::newRow("clocks standing still mean no sleep") << Readings{{boot, mono}, {boot, mono}} << Answers{false};
    QTest::newRow("both clocks running alike for an hour mean no sleep")
        << Readings{{boot, mono}, {boot + 3600 * kSecond, mono + 3600 * kSecond}} << Answers{false};
    QTest::newRow("the boot clock an hour ahead means a sleep, reported once")
        << Readings{{boot, mono},
                    {boot + 3610 * kSecond, mono + 10 * kSecond},
                    {boot + 3620 * kSecond, mono + 20 * kSecond}}
        << Answers{true, false};
    QTest::newRow("a sleep of exactly the minimum is reported")
        << Readings{{boot, mono}, {boot + 2 * kSecond, mono}} << Answers{true};
    QTest::newRow("a sleep below the minimum is not reported")
        << Readings{{boot, mono}, {boot + kSecond, mono}} << Answers{false};
    // The gap grows to 1 and then 2 seconds; the second look only answers true if the first left
    // its starting point alone.
    QTest::newRow("short sleeps are reported once they add up to the minimum")
        << Readings{{boot, mono}, {boot + kSecond, mono}, {boot + 2 * kSecond, mono}} << Answers{false, true};
    QTest::newRow("read jitter of a microsecond either way is no sleep")
        << Readings{{boot, mono}, {boot + 1000, mono}, {boot - 1000, mono}, {boot, mono}}
        << Answers{false, false, false};
    // Gap growth of 60, 60 and 198 seconds: the second look adds nothing, the third 138.
    QTest::newRow("two sleeps are two reports") << Readings{{boot, mono},
                                                            {boot + 60 * kSecond, mono},
                                                            {boot + 61 * kSecond, mono + kSecond},
                                                            {boot + 200 * kSecond, mono + 2 * kSecond}}
                                                << Answers{true, false, true};
}

void TestWakeWatcher::detector() {
    QFETCH(Readings, readings);
    QFETCH(Answers, answers);
    std::size_t next = 0;
    // The lambda replaces the clocks and counts what it hands out. at() throws on a reading too
    // many, and the final check catches one too few, so construction and each look take exactly
    // one.
    SuspendDetector detector([&] { return readings.at(next++); });
    for (std::size_t i = 0; i < answers.size(); ++i)
        QVERIFY2(detector.sleptSinceLastLook() == answers[i], qPrintable(QStringLiteral("look %1").arg(i + 1)));
    QCOMPARE(next, readings.size());
}

void TestWakeWatcher::realClocksNeverRunBackwards() {
    const ClockReading first = SuspendDetector::readClocks();
    const ClockReading second = SuspendDetector::readClocks();
    QVERIFY(first.bootNs >= first.monotonicNs);
    QVERIFY(second.monotonicNs >= first.monotonicNs);
    QVERIFY(second.bootNs >= first.bootNs);
    SuspendDetector detector;
    QVERIFY(!detector.sleptSinceLastLook());
}

// The test runs with DBUS_SYSTEM_BUS_ADDRESS pointing nowhere, as on machines without a system bus.
void TestWakeWatcher::withoutSystemBusTheClockChangeNoticeServes() {
    WakeWatcher watcher;
    // Checked straight after construction, without running an event loop, so the source must be
    // settled by then.
    QCOMPARE(watcher.source(), WakeWatcher::Source::clockChange);
}

QTEST_GUILESS_MAIN(TestWakeWatcher)
#include "tst_wakewatcher.moc"
