// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakeClock.h"
#include "Preferences.h"
#include "StorageMonitor.h"
#include "WholeFile.h"
#include "platform/WakeWatcher.h"

#include <QDir>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Level)

namespace {

Capacity freeGB(double gigabytes) {
    return {std::llround(gigabytes * 1e9), 0, 500'000'000'000};
}

// The monitor alone: a real preference file in a folder of the test's own, a clock that stands
// still and a probe that finds what the test sets.
struct Rig {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("halvory.conf"));
    FakeClock clock;
    std::optional<Capacity> capacity = freeGB(200);
    int probes = 0;
    int edits = 0;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<StorageMonitor> monitor;
    std::unique_ptr<QSignalSpy> checked;
    std::unique_ptr<QSignalSpy> warnings;

    // The file as it stands when the monitor is made; `trash`, where given, reads the Trash.
    explicit Rig(const QByteArray& text = {}, std::function<std::int64_t(std::int64_t)> trash = {}) {
        if (!text.isNull())
            write(text);
        preferences = std::make_unique<Preferences>(path);
        VolumeProbe probe([this] {
            ++probes;
            return capacity;
        });
        probe.trash = std::move(trash);
        monitor = std::make_unique<StorageMonitor>(*preferences, &clock, std::move(probe),
                                                   [] { return QStringLiteral("/watched"); });
        checked = std::make_unique<QSignalSpy>(monitor.get(), &StorageMonitor::checked);
        warnings = std::make_unique<QSignalSpy>(monitor.get(), &StorageMonitor::warningDue);
    }

    void write(const QByteArray& text) { QCOMPARE(replaceFileWhole(path, text), 0); }

    // A hand edit: a file of another size each time, so that its stamp always differs.
    void editByHand(const QByteArray& text) { write(text + "# edit " + QByteArray(++edits, 'x') + '\n'); }

    Level lastLevel() const { return checked->last().at(0).value<StorageStatus>().level; }
    StorageStatus lastChecked() const { return checked->last().at(0).value<StorageStatus>(); }
};

// A read of the Trash held until the test lets it end; counts the reads and what they were told.
// Shared with the reading thread, which may outlive a test that failed.
struct TrashGate {
    QSemaphore semaphore;
    std::atomic<int> reads = 0;
    std::atomic<std::int64_t> usedBytes = -1;
    std::atomic<std::int64_t> figure = 0;
};

std::function<std::int64_t(std::int64_t)> readerAt(std::shared_ptr<TrashGate> gate) {
    return [gate](std::int64_t used) {
        ++gate->reads;
        gate->usedBytes = used;
        gate->semaphore.acquire();
        return gate->figure.load();
    };
}

} // namespace

class TestStorageMonitor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<StorageStatus>(); }

    void levelsFromTheThresholds_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<double>("free");
        QTest::addColumn<Level>("level");
        const QByteArray pair = "[General]\nyellowGB=100\nredGB=20\n";
        QTest::newRow("above yellow is ok") << pair << 150.0 << Level::ok;
        QTest::newRow("exactly yellow is ok") << pair << 100.0 << Level::ok;
        QTest::newRow("below yellow is yellow") << pair << 99.9 << Level::yellow;
        QTest::newRow("exactly red is yellow") << pair << 20.0 << Level::yellow;
        QTest::newRow("below red is red") << pair << 19.9 << Level::red;
        QTest::newRow("no file: the defaults of 80 and 50") << QByteArray() << 79.0 << Level::yellow;
        QTest::newRow("red above yellow: both defaults")
            << QByteArray("[General]\nyellowGB=30\nredGB=60\n") << 49.0 << Level::red;
    }
    void levelsFromTheThresholds() {
        QFETCH(QByteArray, file);
        QFETCH(double, free);
        QFETCH(Level, level);
        Rig rig(file);
        rig.capacity = freeGB(free);
        rig.monitor->checkNow();
        QCOMPARE(rig.checked->count(), 1);
        const StorageStatus status = rig.checked->last().at(0).value<StorageStatus>();
        QCOMPARE(status.level, level);
        QCOMPARE(rig.monitor->level(), level);
        QCOMPARE(status.freeGB, free);
        QCOMPARE(status.checkedAt, rig.clock.now());
        QCOMPARE(status.mount, QStringLiteral("/watched"));
        QCOMPARE(rig.warnings->count(), level == Level::ok ? 0 : 1);
    }

    // New thresholds in force are checked at once, once for a pair, and the level they make is
    // warned of even right after a warning; they hold even where the file could not be written.
    void followsAThresholdChangeAtOnce_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("saved") << true;
        QTest::newRow("not saved: a folder in the file's place") << false;
    }
    void followsAThresholdChangeAtOnce() {
        QFETCH(bool, writable);
        Rig rig;
        if (!writable)
            QVERIFY(QDir().mkpath(rig.path));
        rig.capacity = freeGB(63);
        rig.monitor->start();
        QCOMPARE(rig.probes, 1);
        QCOMPARE(rig.warnings->count(), 1); // yellow below the default 80
        rig.clock.advance(120);

        QCOMPARE(rig.preferences->setThresholds(70, 40).saved(), writable);
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.checked->count(), 2);
        QCOMPARE(rig.lastLevel(), Level::yellow);
        QCOMPARE(rig.warnings->count(), 2);

        // The same pair again is no change: no check, no warning.
        QCOMPARE(rig.preferences->setThresholds(70, 40).saved(), writable);
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.warnings->count(), 2);

        QCOMPARE(rig.preferences->setThresholds(70, 65).saved(), writable);
        QCOMPARE(rig.probes, 3);
        QCOMPARE(rig.lastLevel(), Level::red);
        QCOMPARE(rig.warnings->count(), 3);
    }

    // A hand edit is read by the next check, which uses it at once: one check, no second one
    // started from within it.
    void aHandEditOfTheThresholdsIsUsedByTheNextCheck() {
        Rig rig;
        rig.capacity = freeGB(63);
        rig.monitor->start();
        QCOMPARE(rig.warnings->count(), 1);
        rig.editByHand("[General]\nyellowGB=70\n");
        QCOMPARE(rig.probes, 1); // nobody has read the file yet
        rig.clock.advance(60);
        rig.monitor->checkNow();
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.checked->count(), 2);
        QCOMPARE(rig.lastLevel(), Level::yellow);
        QCOMPARE(rig.warnings->count(), 2); // new thresholds: warned at once
        rig.monitor->checkNow();
        QCOMPARE(rig.warnings->count(), 2); // and not again

        rig.editByHand("[General]\nyellowGB=60\n");
        rig.monitor->checkNow();
        QCOMPARE(rig.checked->count(), 4);
        QCOMPARE(rig.lastLevel(), Level::ok);
    }

    void beforeTheStartAThresholdChangeChecksNothing() {
        Rig rig;
        QVERIFY(rig.preferences->setThresholds(300, 50).saved());
        QCOMPARE(rig.probes, 0);
        QCOMPARE(rig.checked->count(), 0);
    }

    // The timer starts again, a full interval from now, only when the interval in force changes;
    // it is between a minute and a day whatever the file says.
    void anIntervalChangeRestartsTheTimerOnlyWhenItChanges_data() {
        QTest::addColumn<QByteArray>("before"); // the file's interval; null: none
        QTest::addColumn<QVariant>("change");   // a number: set; a text: a hand edit, then a check
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<int>("interval");
        QTest::newRow("choosing the default in force again") << QByteArray() << QVariant(5.0) << false << 5 * 60'000;
        QTest::newRow("choosing the interval in the file again")
            << QByteArray("30") << QVariant(30.0) << false << 30 * 60'000;
        QTest::newRow("choosing another") << QByteArray() << QVariant(15.0) << true << 15 * 60'000;
        QTest::newRow("5.0 by hand where 5 was")
            << QByteArray("5") << QVariant(QByteArray("5.0")) << false << 5 * 60'000;
        QTest::newRow("-3 by hand where 0 was: a minute both")
            << QByteArray("0") << QVariant(QByteArray("-3")) << false << 60'000;
        QTest::newRow("text by hand: the default, as before")
            << QByteArray() << QVariant(QByteArray("often")) << false << 5 * 60'000;
        QTest::newRow("0 by hand: a minute") << QByteArray() << QVariant(QByteArray("0")) << true << 60'000;
        QTest::newRow("1e300 by hand: a day")
            << QByteArray("60") << QVariant(QByteArray("1e300")) << true << 24 * 60 * 60'000;
    }
    void anIntervalChangeRestartsTheTimerOnlyWhenItChanges() {
        QFETCH(QByteArray, before);
        QFETCH(QVariant, change);
        QFETCH(bool, restarted);
        QFETCH(int, interval);
        Rig rig(before.isNull() ? QByteArray() : "[General]\nintervalMinutes=" + before + '\n');
        rig.monitor->start();
        const QPointer<QTimer> first = rig.monitor->timer();
        QVERIFY(first && first->isActive());
        const int probes = rig.probes;
        if (change.typeId() == QMetaType::Double) {
            QVERIFY(rig.preferences->setIntervalMinutes(change.toDouble()).saved());
            QCOMPARE(rig.probes, probes); // a new interval is no reason to check
        } else {
            rig.editByHand("[General]\nintervalMinutes=" + change.toByteArray() + '\n');
            rig.monitor->checkNow();
        }
        QCOMPARE(rig.monitor->timer() != first.data(), restarted);
        QVERIFY(rig.monitor->timer()->isActive());
        QCOMPARE(rig.monitor->timer()->interval(), interval);
        QCOMPARE(rig.preferences->intervalMinutes() * 60'000, double(interval));
    }

    // A probe that reads nothing is no check: nothing is emitted, and the warning it would have
    // made is neither made nor put off.
    void aProbeThatReadsNothingChangesNothing() {
        Rig rig;
        rig.capacity = freeGB(63);
        rig.monitor->start();
        QCOMPARE(rig.warnings->count(), 1);
        const QDateTime warned = rig.monitor->lastWarnedAt();
        rig.clock.advance(5 * 3600); // past the four hours of a reminder
        rig.capacity.reset();
        rig.monitor->checkNow();
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.checked->count(), 1);
        QCOMPARE(rig.warnings->count(), 1);
        QCOMPARE(rig.monitor->level(), Level::yellow);
        QCOMPARE(rig.monitor->lastWarnedAt(), warned);
        rig.capacity = freeGB(63);
        rig.monitor->checkNow();
        QCOMPARE(rig.checked->count(), 2);
        QCOMPARE(rig.warnings->count(), 2); // the reminder, as if the failed check had not been
    }

    void aWakeAndTheEndOfACleanupCheckAtOnce() {
        Rig rig;
        rig.monitor->start();
        QCOMPARE(rig.probes, 1);
        emit rig.monitor->wakeWatcher()->woke();
        QCOMPARE(rig.probes, 2);
        rig.monitor->cleanupFinished();
        QCOMPARE(rig.probes, 3);
        QCOMPARE(rig.checked->count(), 3);
    }

    // The Trash is read beside the check, one read at a time: a check shows the last figure
    // read, none before the first, and a finished read comes as its own signal, never more than
    // the volume's files take.
    void theTrashIsReadBesideTheCheckOneReadAtATime() {
        const auto shared = std::make_shared<TrashGate>();
        TrashGate& gate = *shared;
        gate.figure = 400'000'000'000; // more than the 300 GB the volume's files take
        Rig rig({}, readerAt(shared));
        QSignalSpy read(rig.monitor.get(), &StorageMonitor::purgeableRead);
        rig.monitor->checkNow();
        QCOMPARE(rig.checked->count(), 1);
        QVERIFY(!rig.lastChecked().purgeableKnown);
        QCOMPARE(rig.lastChecked().capacity.purgeable, 0);
        QVERIFY(rig.monitor->readingTrash());
        QTRY_COMPARE(gate.reads.load(), 1);
        QCOMPARE(gate.usedBytes.load(), 300'000'000'000);

        rig.capacity = freeGB(150);
        rig.monitor->checkNow();
        QCOMPARE(rig.checked->count(), 2);
        QVERIFY(!rig.lastChecked().purgeableKnown);
        gate.semaphore.release();
        QVERIFY(read.wait(10000));
        QCOMPARE(gate.reads.load(), 1);
        QCOMPARE(read.count(), 1);
        const StorageStatus figure = read.last().at(0).value<StorageStatus>();
        QVERIFY(figure.purgeableKnown);
        QCOMPARE(figure.capacity.free, freeGB(150).free);
        QCOMPARE(figure.capacity.purgeable, 350'000'000'000); // what the last check's files take
        QCOMPARE(figure.purgeableGB, 350.0);

        gate.figure = 2'000'000'000;
        rig.monitor->checkNow();
        QVERIFY(rig.lastChecked().purgeableKnown);
        QCOMPARE(rig.lastChecked().capacity.purgeable, 350'000'000'000); // the last figure read
        QTRY_COMPARE(gate.reads.load(), 2);
        gate.semaphore.release();
        QVERIFY(read.wait(10000));
        QCOMPARE(read.last().at(0).value<StorageStatus>().capacity.purgeable, 2'000'000'000);
    }

    void theTimerRunsTheCheck() {
        Rig rig;
        rig.monitor->start();
        QCOMPARE(rig.probes, 1);
        rig.capacity = freeGB(10);
        QMetaObject::invokeMethod(rig.monitor->timer(), "timeout");
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.lastLevel(), Level::red);
    }
};

QTEST_GUILESS_MAIN(TestStorageMonitor)
#include "tst_storagemonitor.moc"
