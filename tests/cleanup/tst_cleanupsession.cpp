// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupSession.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(std::optional<std::int64_t>)
Q_DECLARE_METATYPE(std::vector<TaskResult>)

namespace {

// Where a task's measure or run waits until the test lets it on. Shared with the task's threads,
// which may outlive the test function that made it.
class Gate {
public:
    // Waits until let through; with `cancel`, also returns (false) once it is set.
    bool pass(const CancelToken* cancel = nullptr) {
        ++waiting_;
        bool through = false;
        while (!(through = semaphore_.tryAcquire(1, 5)) && !(cancel && cancel->cancelled())) {
        }
        --waiting_;
        ++passed_;
        return through;
    }
    void open() { semaphore_.release(1 << 20); }
    int waiting() const { return waiting_; }
    int passed() const { return passed_; }

private:
    QSemaphore semaphore_;
    std::atomic<int> waiting_ = 0;
    std::atomic<int> passed_ = 0;
};

// A task whose measure gives `bytes` and whose run ends with `outcome`; counts its runs.
struct Script {
    std::optional<std::int64_t> bytes;
    TaskOutcome outcome;
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
};

CleanupTask taskOf(const Script& script) {
    CleanupTask task;
    task.measure = [bytes = script.bytes](const CancelToken&) { return bytes; };
    task.run = [outcome = script.outcome, runs = script.runs](const CancelToken&) {
        ++*runs;
        return outcome;
    };
    return task;
}

using Measured = std::pair<std::size_t, std::optional<std::int64_t>>;

QList<Measured> measuredOf(const QSignalSpy& spy) {
    QList<Measured> list;
    for (const QList<QVariant>& call : spy)
        list.append({call.at(0).value<std::size_t>(), call.at(1).value<std::optional<std::int64_t>>()});
    return list;
}

std::vector<TaskResult> resultsOf(const QSignalSpy& spy) {
    return spy.isEmpty() ? std::vector<TaskResult>{} : spy.last().at(0).value<std::vector<TaskResult>>();
}

} // namespace

// Found by the comparisons of std::vector, which look beside TaskResult.
static bool operator==(const TaskResult& a, const TaskResult& b) {
    return a.index == b.index && a.outcome == b.outcome;
}

// The session alone: tasks whose measure and run give set figures and outcomes, held at gates
// where the test needs work under way. Its threads are real; only the tasks are scripted.
class TestCleanupSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qRegisterMetaType<std::optional<std::int64_t>>();
        qRegisterMetaType<std::vector<TaskResult>>();
    }

    // Every task once, in catalogue order; a task without a measure, or one that cannot tell,
    // is absent; then idle once.
    void aPassMeasuresEveryTaskInOrder() {
        std::vector<CleanupTask> tasks{taskOf({10'000, {}}), CleanupTask{}, taskOf({std::nullopt, {}}),
                                       taskOf({0, {}})};
        CleanupSession session(std::move(tasks));
        QSignalSpy measured(&session, &CleanupSession::measured);
        QSignalSpy idle(&session, &CleanupSession::idle);
        QCOMPARE(session.measure(), std::uint64_t(1));
        QCOMPARE(session.generation(), std::uint64_t(1));
        QVERIFY(session.isMeasuring());
        QVERIFY(!session.isIdle());
        QVERIFY(idle.wait(10000));
        const QList<Measured> expected{{0, 10'000}, {1, std::nullopt}, {2, std::nullopt}, {3, std::int64_t(0)}};
        QCOMPARE(measuredOf(measured), expected);
        QVERIFY(session.isIdle());
        QCOMPARE(idle.count(), 1);
    }

    // A newer pass makes the older one's results worthless: none of them arrives, even one the
    // older pass had in hand, and idle comes once, when both have ended.
    void onlyTheNewestPassIsDelivered() {
        auto gate = std::make_shared<Gate>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        CleanupTask held;
        // The first call (the older pass) gives 111 after the gate, whatever the cancellation.
        held.measure = [gate, calls](const CancelToken&) -> std::optional<std::int64_t> {
            const bool first = ++*calls == 1;
            gate->pass();
            return first ? 111 : 222;
        };
        CleanupSession session({held, taskOf({7, {}})});
        QSignalSpy measured(&session, &CleanupSession::measured);
        QSignalSpy idle(&session, &CleanupSession::idle);
        QCOMPARE(session.measure(), std::uint64_t(1));
        QTRY_COMPARE(gate->waiting(), 1);
        QCOMPARE(session.measure(), std::uint64_t(2));
        gate->open();
        QVERIFY(idle.wait(10000));
        QCOMPARE(measuredOf(measured), (QList<Measured>{{0, 222}, {1, 7}}));
        QCOMPARE(idle.count(), 1);
        QCOMPARE(calls->load(), 2);
        QVERIFY(session.isIdle());
    }

    // The tasks asked for, in the order given, each with its outcome; names of no task are
    // passed over; a task without a run counts as done.
    void aRunGivesEachTasksOutcomeInItsOrder() {
        const Script done{1, TaskOutcome::done()};
        const Script partly{2, TaskOutcome::partlyDone(3, 1)};
        const Script failed{3, TaskOutcome::failed(QStringLiteral("the tool said no"))};
        const Script notAsked{4, TaskOutcome::done()};
        CleanupSession session({taskOf(done), taskOf(partly), taskOf(failed), CleanupTask{}, taskOf(notAsked)});
        QSignalSpy finished(&session, &CleanupSession::runFinished);
        QSignalSpy idle(&session, &CleanupSession::idle);
        QVERIFY(session.run({2, 7, 0, 3, 1}));
        QVERIFY(session.isRunning());
        QVERIFY(!session.isIdle());
        QVERIFY(idle.wait(10000));
        QCOMPARE(finished.count(), 1);
        const std::vector<TaskResult> expected{
            {2, failed.outcome}, {0, done.outcome}, {3, TaskOutcome::done()}, {1, partly.outcome}};
        QCOMPARE(resultsOf(finished), expected);
        QCOMPARE(notAsked.runs->load(), 0);
        QCOMPARE(done.runs->load(), 1);
        QVERIFY(!session.isRunning());
        QCOMPARE(idle.count(), 1);
    }

    void aRunThatNamesNoTaskIsRefused_data() {
        QTest::addColumn<std::vector<std::size_t>>("indices");
        QTest::newRow("nothing ticked") << std::vector<std::size_t>{};
        QTest::newRow("only places past the catalogue") << std::vector<std::size_t>{2, 9};
    }
    void aRunThatNamesNoTaskIsRefused() {
        QFETCH(std::vector<std::size_t>, indices);
        const Script task{1, TaskOutcome::done()};
        CleanupSession session({taskOf(task), taskOf(task)});
        QSignalSpy finished(&session, &CleanupSession::runFinished);
        QSignalSpy idle(&session, &CleanupSession::idle);
        QVERIFY(!session.run(indices));
        QVERIFY(session.isIdle());
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(idle.count(), 0);
        QCOMPARE(task.runs->load(), 0);
    }

    // While a run is under way a second is refused and runs nothing; once it has ended, a run
    // is taken again.
    void aSecondRunIsRefusedWhileOneRuns() {
        auto gate = std::make_shared<Gate>();
        CleanupTask held;
        held.run = [gate](const CancelToken&) {
            gate->pass();
            return TaskOutcome::done();
        };
        const Script other{1, TaskOutcome::partlyDone(2)};
        CleanupSession session({held, taskOf(other)});
        QSignalSpy finished(&session, &CleanupSession::runFinished);
        QVERIFY(session.run({0}));
        QTRY_COMPARE(gate->waiting(), 1);
        QVERIFY(!session.run({1}));
        QVERIFY(session.isRunning());
        gate->open();
        QVERIFY(finished.wait(10000));
        QCOMPARE(resultsOf(finished), (std::vector<TaskResult>{{0, TaskOutcome::done()}}));
        QCOMPARE(other.runs->load(), 0);

        QVERIFY(session.run({1}));
        QVERIFY(finished.wait(10000));
        QCOMPARE(resultsOf(finished), (std::vector<TaskResult>{{1, other.outcome}}));
        QCOMPARE(other.runs->load(), 1);
    }

    // Cancelling reaches the task at work, no further task starts, and both ends are still
    // reported: the run's results so far, then idle once.
    void cancelStopsThePassAndTheRunAndStillReportsTheirEnds() {
        auto measureGate = std::make_shared<Gate>();
        auto runGate = std::make_shared<Gate>();
        auto sawCancel = std::make_shared<std::atomic<int>>(0);
        CleanupTask held;
        held.measure = [measureGate, sawCancel](const CancelToken& cancel) -> std::optional<std::int64_t> {
            if (!measureGate->pass(&cancel))
                ++*sawCancel;
            return std::nullopt;
        };
        held.run = [runGate, sawCancel](const CancelToken& cancel) {
            if (!runGate->pass(&cancel))
                ++*sawCancel;
            return TaskOutcome::partlyDone(5);
        };
        const Script later{9, TaskOutcome::done()};
        CleanupSession session({held, taskOf(later)});
        QSignalSpy measured(&session, &CleanupSession::measured);
        QSignalSpy finished(&session, &CleanupSession::runFinished);
        QSignalSpy idle(&session, &CleanupSession::idle);
        session.measure();
        QVERIFY(session.run({0, 1}));
        QTRY_COMPARE(measureGate->waiting() + runGate->waiting(), 2);

        session.cancel();
        QVERIFY(idle.wait(10000));
        QCOMPARE(sawCancel->load(), 2);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(resultsOf(finished), (std::vector<TaskResult>{{0, TaskOutcome::partlyDone(5)}}));
        QCOMPARE(later.runs->load(), 0);
        for (const Measured& result : measuredOf(measured))
            QCOMPARE(result.first, std::size_t(0)); // the second task was never measured
        QCOMPARE(idle.count(), 1);
        QVERIFY(session.isIdle());
        measureGate->open();
        runGate->open();
    }

    // Idle means no work at all: a run that ends while a pass goes on is not idle yet.
    void idleComesAfterTheLastWorkOnly() {
        auto measureGate = std::make_shared<Gate>();
        auto runGate = std::make_shared<Gate>();
        CleanupTask held;
        held.measure = [measureGate](const CancelToken&) -> std::optional<std::int64_t> {
            measureGate->pass();
            return 5;
        };
        held.run = [runGate](const CancelToken&) {
            runGate->pass();
            return TaskOutcome::done();
        };
        CleanupSession session({held});
        QSignalSpy measured(&session, &CleanupSession::measured);
        QSignalSpy finished(&session, &CleanupSession::runFinished);
        QSignalSpy idle(&session, &CleanupSession::idle);
        session.measure();
        QVERIFY(session.run({0}));
        QTRY_COMPARE(measureGate->waiting() + runGate->waiting(), 2);

        runGate->open();
        QVERIFY(finished.wait(10000));
        QCoreApplication::processEvents();
        QVERIFY(session.isMeasuring());
        QCOMPARE(idle.count(), 0);

        measureGate->open();
        QVERIFY(idle.wait(10000));
        QCOMPARE(measuredOf(measured), (QList<Measured>{{0, 5}}));
        QCOMPARE(idle.count(), 1);
    }

    // A session dropped while a task is at work (the window closed) cancels it; the work ends
    // without the session.
    void aDroppedSessionCancelsItsWork() {
        auto gate = std::make_shared<Gate>();
        auto sawCancel = std::make_shared<std::atomic<int>>(0);
        CleanupTask held;
        held.measure = [gate, sawCancel](const CancelToken& cancel) -> std::optional<std::int64_t> {
            if (!gate->pass(&cancel))
                ++*sawCancel;
            return 1;
        };
        held.run = [gate, sawCancel](const CancelToken& cancel) {
            if (!gate->pass(&cancel))
                ++*sawCancel;
            return TaskOutcome::done();
        };
        auto session = std::make_unique<CleanupSession>(std::vector<CleanupTask>{held});
        int delivered = 0;
        connect(session.get(), &CleanupSession::measured, this, [&delivered] { ++delivered; });
        connect(session.get(), &CleanupSession::runFinished, this, [&delivered] { ++delivered; });
        session->measure();
        QVERIFY(session->run({0}));
        QTRY_COMPARE(gate->waiting(), 2);
        session.reset();
        QTRY_COMPARE(gate->passed(), 2);
        QCOMPARE(sawCancel->load(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
        gate->open();
    }
};

QTEST_GUILESS_MAIN(TestCleanupSession)
#include "tst_cleanupsession.moc"
