// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedTask.h"
#include "WindowTestSupport.h"

#include "ui/Spinner.h"

#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

namespace {

// Drives the cleanup window's controller through whole runs and checks the widgets, the order of
// the tasks and the final report. The tasks are scripted: their measures and runs wait at gates,
// so a test can hold the window in one state, look at it and then let it go on. A journal shared
// by the tasks notes when runs begin and end, and a scripted probe supplies the free space before
// and after. The usual path is to fill the script, open the gates wanted, build the window,
// trigger the run, then wait for the journal, the status text or the finished signal.
const QString kMeasuring = QStringLiteral("wird berechnet …");
const QString kRunning = QStringLiteral("Wird freigegeben …");
const QString kICloudNote = QStringLiteral("Das Auslagern aus iCloud Drive kann noch einige Minuten nachwirken.");

// Lets every scripted measure of one pass through, then waits until the window shows them all.
void finishOnePass(Script& script, std::size_t count, const WindowParts& parts) {
    // Each task waits at a measure gate of its own, so a pass takes one release per task.
    // Releasing instead of opening keeps the gates shut for the pass that follows a run.
    for (std::size_t i = 0; i < count; ++i)
        script[i].measureGate->letOneThrough();
    // The wait keeps the event loop turning, which lets new sizes reach the labels. On a timeout
    // it returns from this helper only, and the calling test goes on.
    QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
}

} // namespace

// Running the ticked tasks: the confirmation, the running state, the order, the report.
class TestCleanupWindowRun : public QObject {
    Q_OBJECT
private slots:
    void ordinaryTasksRunAtOnceAndTheWindowShowsTheRun() {
        Script script;
        script.add(QStringLiteral("a"), 1'000'000'000);
        script.add(QStringLiteral("b"), 2'000'000'000);
        // The run gates stay shut, so the window is held in its running state for the checks
        // below, however fast the machine is.
        script.openMeasures();
        // The report comes from these two figures, not from the task sizes: 12 GB less 10 GB gives
        // +2,0 GB, although the ticked tasks claim 3 GB together.
        WindowRig rig(script, {10'000'000'000, 12'000'000'000});
        AlertAnswerer answerer(QDialogButtonBox::RejectRole);

        triggerRun(rig.controller);
        // Nothing is waited for from here to the status check: the window must have switched to
        // the running state by the time the trigger returns.
        QVERIFY(answerer.seen().empty());
        QVERIFY(!rig.parts.anyCheckboxEnabled());
        QVERIFY(!rig.parts.runButton()->isEnabled());
        QVERIFY(!rig.parts.spinner()->isHidden());
        QVERIFY(qobject_cast<Spinner*>(rig.parts.spinner())->isAnimating());
        QCOMPARE(rig.parts.status()->text(), kRunning);
        // Waits until the first task is really under way, so that the second trigger falls in the
        // middle of a run.
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run a begins")).size(), 1);

        // Pressing the button again while running does nothing.
        triggerRun(rig.controller);
        script.openRuns();
        QTRY_COMPARE(rig.parts.status()->text(), QStringLiteral("Fertig – jetzt 12,0 GB frei (+2,0 GB)."));
        // Counted after the report, when a second run that had been queued or started beside the
        // first would have left another entry.
        QCOMPARE(script.journal->filtered(QStringLiteral("run a begins")).size(), 1);
        QVERIFY(rig.parts.spinner()->isHidden());
        QVERIFY(rig.parts.allCheckboxesEnabled());
        QVERIFY(answerer.seen().empty());
    }

    void permanentTasksAreConfirmedOnceAndAbbrechenChangesNothing_data() {
        QTest::addColumn<QList<bool>>("permanent");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QDialogButtonBox::ButtonRole>("answer"); // InvalidRole: the box is closed
        QTest::newRow("one permanent task ticked, Abbrechen")
            << QList<bool>{false, true} << QList<bool>{true, true} << QDialogButtonBox::RejectRole;
        // Three permanent tasks are ticked here, which tells one question per run from one
        // question per task.
        QTest::newRow("three permanent tasks ticked ask once, Abbrechen")
            << QList<bool>{true, false, true, true} << QList<bool>{true, true, true, true}
            << QDialogButtonBox::RejectRole;
        QTest::newRow("only a permanent task ticked, Abbrechen")
            << QList<bool>{false, true} << QList<bool>{false, true} << QDialogButtonBox::RejectRole;
        QTest::newRow("closing the question is no answer either")
            << QList<bool>{false, true} << QList<bool>{true, true} << QDialogButtonBox::InvalidRole;
    }
    void permanentTasksAreConfirmedOnceAndAbbrechenChangesNothing() {
        QFETCH(QList<bool>, permanent);
        QFETCH(QList<bool>, ticks);
        QFETCH(QDialogButtonBox::ButtonRole, answer);
        Script script;
        // The third argument is the initial tick. The permanent mark is set on the task that add
        // returns, before the window is built from the script.
        for (int i = 0; i < permanent.size(); ++i)
            script.add(QString::number(i), 1'000'000'000, ticks[i]).permanent = permanent[i];
        script.openMeasures();
        WindowRig rig(script, {10'000'000'000});
        // The total is noted once the sizes are in; a size arriving later would change it and fail
        // the comparison at the end.
        QTRY_VERIFY(!rig.parts.sizeTexts().contains(kMeasuring));
        const QString total = rig.parts.total()->text();

        // Starts as false, so it also fails if the question never appears. The callback gathers
        // one flag because a QVERIFY inside it would leave only the lambda, not the test.
        bool askingLooksIdle = false;
        AlertAnswerer answerer(answer, [&] {
            askingLooksIdle = rig.parts.allCheckboxesEnabled() && rig.parts.runButton()->isEnabled() &&
                              rig.parts.spinner()->isHidden() && rig.parts.status()->text().isEmpty() &&
                              script.journal->filtered(QStringLiteral("run")).isEmpty();
        });
        triggerRun(rig.controller);

        // Read without waiting: the trigger returns only once the question has been answered.
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(answerer.seen()[0].message, QStringLiteral("Papierkorb endgültig leeren?"));
        QCOMPARE(answerer.seen()[0].informative,
                 QStringLiteral("Die Dateien im Papierkorb lassen sich danach nicht wiederherstellen."));
        QCOMPARE(answerer.seen()[0].buttons, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Freigeben")}));
        // The harmless button is the default, so a hasty Return does not empty the Trash.
        QCOMPARE(answerer.seen()[0].defaultButton, QStringLiteral("Abbrechen"));
        QVERIFY(askingLooksIdle);

        QVERIFY(rig.parts.allCheckboxesEnabled());
        QVERIFY(rig.parts.runButton()->isEnabled());
        QVERIFY(rig.parts.spinner()->isHidden());
        QVERIFY(rig.parts.status()->text().isEmpty());
        QCOMPARE(rig.parts.ticks(), ticks);
        QCOMPARE(rig.parts.total()->text(), total);
        // The free space is not even asked for until the question is confirmed; a refused run
        // leaves no trace in the probe.
        QCOMPARE(rig.probe.calls(), std::size_t(0));
        // Lets events already queued be handled, so a run that was merely posted for later would
        // show up in the journal.
        QTest::qWait(0);
        QVERIFY(script.journal->filtered(QStringLiteral("run")).isEmpty());
    }

    void freigebenRunsEveryTickedTask() {
        Script script;
        script.add(QStringLiteral("caches"), 1'000'000'000);
        script.add(QStringLiteral("trash"), 3'000'000'000, false).permanent = true;
        script.openAll();
        WindowRig rig(script, {10'000'000'000, 14'000'000'000});
        // The trash task starts unticked and is ticked by a click, so the run must follow the
        // present ticks, not the defaults.
        rig.parts.checkbox(1)->click();
        AlertAnswerer answerer(QDialogButtonBox::DestructiveRole);

        triggerRun(rig.controller);
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QTRY_COMPARE(rig.parts.status()->text(), QStringLiteral("Fertig – jetzt 14,0 GB frei (+4,0 GB)."));
        QCOMPARE(script.journal->filtered(QStringLiteral("run")),
                 (QStringList{QStringLiteral("run caches begins"), QStringLiteral("run caches ends"),
                              QStringLiteral("run trash begins"), QStringLiteral("run trash ends")}));
    }

    void nothingTickedMeansNothingHappens() {
        Script script;
        script.add(QStringLiteral("a"), 1'000'000'000, false);
        script.add(QStringLiteral("trash"), 1'000'000'000, false).permanent = true;
        script.openAll();
        WindowRig rig(script, {10'000'000'000});
        // Set to agree, so that a question asked by mistake would lead to a run and be caught by
        // the checks below.
        AlertAnswerer answerer(QDialogButtonBox::DestructiveRole);
        QVERIFY(!rig.parts.runButton()->isEnabled());

        // Triggered although the button is disabled: with nothing ticked, the request itself must
        // come to nothing.
        triggerRun(rig.controller);
        QVERIFY(answerer.seen().empty());
        QVERIFY(rig.parts.status()->text().isEmpty());
        QVERIFY(rig.parts.allCheckboxesEnabled());
        QCOMPARE(rig.probe.calls(), std::size_t(0));
        QTest::qWait(0);
        QVERIFY(script.journal->filtered(QStringLiteral("run")).isEmpty());
    }

    void tasksRunStrictlyInCatalogueOrderEachAfterThePrevious() {
        Script script;
        for (const char* name : {"t0", "t1", "t2", "t3"})
            script.add(QString::fromLatin1(name), 1'000);
        // Leaves a gap in the catalogue: t1 must be skipped while t2 and t3 keep their places.
        script[1].defaultOn = false;
        script.openMeasures();
        WindowRig rig(script, {1});

        triggerRun(rig.controller);
        // Compares the whole list, so it also shows that no other task has begun while t0 is held.
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run")), QStringList{QStringLiteral("run t0 begins")});
        // Later gates open first: tasks run side by side would finish out of order.
        script[3].runGate->open();
        script[2].runGate->open();
        script[0].runGate->open();
        QTRY_VERIFY(rig.parts.status()->text().startsWith(QStringLiteral("Fertig")));
        QCOMPARE(script.journal->filtered(QStringLiteral("run")),
                 (QStringList{QStringLiteral("run t0 begins"), QStringLiteral("run t0 ends"),
                              QStringLiteral("run t2 begins"), QStringLiteral("run t2 ends"),
                              QStringLiteral("run t3 begins"), QStringLiteral("run t3 ends")}));
        // Task work noted on the main thread would mean that the window freezes while it lasts.
        QVERIFY(script.journal->onMainThread().isEmpty());
    }

    void afterARunTheTicksStayAndANewPassBegins() {
        Script script;
        script.add(QStringLiteral("a"), 1'000'000'000);
        script.add(QStringLiteral("b"), 2'000'000'000, false);
        script.add(QStringLiteral("c"), 3'000'000'000);
        script.openRuns();
        WindowRig rig(script, {10'000'000'000, 11'000'000'000});
        finishOnePass(script, 3, rig.parts);
        rig.parts.checkbox(0)->click(); // a off, c on
        rig.parts.checkbox(1)->click(); // b on
        // The ticks are now off, on, on, which differs from the defaults on, off, on. A reset to
        // the defaults after the run would therefore be noticed.
        const QList<bool> ticks = rig.parts.ticks();

        int finishes = 0;
        QStringList sizesAtFinish;
        bool runEnabledAtFinish = true;
        bool checkboxesEnabledAtFinish = false;
        QString statusAtFinish;
        // The state is copied inside the slot, at the moment of the signal; read after the wait,
        // it might already show the next pass.
        QObject::connect(&rig.controller, &CleanupWindowController::finished, [&] {
            ++finishes;
            sizesAtFinish = rig.parts.sizeTexts();
            runEnabledAtFinish = rig.parts.runButton()->isEnabled();
            checkboxesEnabledAtFinish = rig.parts.allCheckboxesEnabled();
            statusAtFinish = rig.parts.status()->text();
        });
        triggerRun(rig.controller);
        QTRY_COMPARE(finishes, 1);
        QCOMPARE(statusAtFinish, QStringLiteral("Fertig – jetzt 11,0 GB frei (+1,0 GB)."));
        QCOMPARE(sizesAtFinish, QStringList(3, kMeasuring));
        QVERIFY(!runEnabledAtFinish); // until the first new size arrives
        QVERIFY(checkboxesEnabledAtFinish);
        QCOMPARE(rig.parts.ticks(), ticks);
        QVERIFY(rig.parts.spinner()->isHidden());

        // Task a is unticked, yet its size alone enables the button: one size of the new pass is
        // enough, whichever row it belongs to.
        script[0].measureGate->letOneThrough();
        QTRY_VERIFY(rig.parts.runButton()->isEnabled());
        QCOMPARE(rig.parts.sizeLabel(1)->text(), kMeasuring);
        // Row a has its new size already; the wait is for b and c.
        finishOnePass(script, 3, rig.parts);
        QCOMPARE(finishes, 1);
        // b and c are ticked, 2 GB and 3 GB; the 1 GB of a is left out.
        QCOMPARE(rig.parts.total()->text(), QStringLiteral("Ausgewählt: ca. 5,0 GB"));
    }

    void measurementsArriveWhileRunningButTheButtonStaysDisabled() {
        Script script;
        script.add(QStringLiteral("a"), 4'000'000'000);
        WindowRig rig(script, {1});
        // The only measure is still held, so a run does not depend on the sizes being known.
        triggerRun(rig.controller);
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run")), QStringList{QStringLiteral("run a begins")});

        script[0].measureGate->letOneThrough();
        QTRY_COMPARE(rig.parts.sizeLabel(0)->text(), QStringLiteral("4,0 GB"));
        QCOMPARE(rig.parts.total()->text(), QStringLiteral("Ausgewählt: ca. 4,0 GB"));
        // A size that arrives enables the button when the window is idle; during a run, the
        // running state must win.
        QVERIFY(!rig.parts.runButton()->isEnabled());
        QVERIFY(!rig.parts.anyCheckboxEnabled());
        script.openAll();
        QTRY_VERIFY(rig.parts.status()->text().startsWith(QStringLiteral("Fertig")));
    }

    void theReportTellsTheFreeSpaceAndTheGain_data() {
        QTest::addColumn<qint64>("before"); // -1: the probe fails
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("iCloudTicked");
        QTest::addColumn<QString>("report");
        QTest::newRow("space won is reported")
            << qint64(10'000'000'000) << qint64(12'500'000'000) << false << "Fertig – jetzt 12,5 GB frei (+2,5 GB).";
        // 7 GB less 10 GB would be -3 GB; the gain is cut off at zero, while the free space is
        // shown as it is.
        QTest::newRow("free space going down reports a gain of zero")
            << qint64(10'000'000'000) << qint64(7'000'000'000) << false << "Fertig – jetzt 7,0 GB frei (+0,0 GB).";
        QTest::newRow("a failing probe after the run counts as the figure before")
            << qint64(10'000'000'000) << qint64(-1) << false << "Fertig – jetzt 10,0 GB frei (+0,0 GB).";
        QTest::newRow("a failing probe before the run claims no gain")
            << qint64(-1) << qint64(12'000'000'000) << false << "Fertig – jetzt 12,0 GB frei (+0,0 GB).";
        // The two figures are formatted by their own size: 151.4 GB loses its decimals, the gain
        // of 1.4 GB keeps one.
        QTest::newRow("large free space is shown without decimals")
            << qint64(150'000'000'000) << qint64(151'400'000'000) << false << "Fertig – jetzt 151 GB frei (+1,4 GB).";
        QTest::newRow("a ticked iCloud task adds the note after one space")
            << qint64(10'000'000'000) << qint64(11'000'000'000) << true
            << QStringLiteral("Fertig – jetzt 11,0 GB frei (+1,0 GB). ") + kICloudNote;
    }
    void theReportTellsTheFreeSpaceAndTheGain() {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(bool, iCloudTicked);
        QFETCH(QString, report);
        // Turns the -1 of the table into an empty optional, which is how the probe tells that it
        // failed.
        const auto figure = [](qint64 v) { return v < 0 ? std::nullopt : std::optional<std::int64_t>(v); };
        Script script;
        script.add(QStringLiteral("caches"), 1'000);
        script.add(QStringLiteral("cloud"), 1'000, iCloudTicked).reportNote = kICloudNote; // unticked: no note
        script.openAll();
        WindowRig rig(script, {figure(before), figure(after)});

        triggerRun(rig.controller);
        // Waits for the signal rather than the text, so a wrong report fails at once with both
        // texts shown instead of after a timeout.
        QTRY_COMPARE(rig.finishes, 1);
        QCOMPARE(rig.parts.status()->text(), report);
        // One figure before and one after, also in the rows where a probe fails: a failure is not
        // tried again.
        QCOMPARE(rig.probe.calls(), std::size_t(2));
    }

    void returnRunsWhenTheButtonIsEnabled() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.openAll();
        WindowRig rig(script, {1});
        rig.controller.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.controller.window()));
        QTRY_VERIFY(rig.controller.keysAct()); // a second after it took the focus

        QTest::keyClick(rig.controller.window(), Qt::Key_Return);
        QTRY_VERIFY(rig.parts.status()->text().startsWith(QStringLiteral("Fertig")));
        QCOMPARE(script.journal->filtered(QStringLiteral("run a begins")).size(), 1);
    }

    void measuringRunsBelowRunningWhichRunsBelowTheInterface() {
        // -100 lies outside the nice range of -20 to 19 and so means "not noted yet". The values
        // are atomic because the tasks write them from other threads, and they are declared before
        // the controller so that they outlive it.
        std::atomic<int> measureNice = -100;
        std::atomic<int> runNice = -100;
        CleanupTask task;
        task.title = QStringLiteral("a");
        task.defaultOn = true;
        task.measure = [&](const CancelToken&) -> std::optional<std::int64_t> {
            // On Linux the nice value belongs to the thread, so the thread's id is passed to read
            // the one this task runs with.
            measureNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return 1;
        };
        task.run = [&](const CancelToken&) {
            runNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return TaskOutcome::done();
        };
        ScriptedProbe probe({1});
        CleanupWindowController controller({task}, probe.probe());
        int finishes = 0;
        QObject::connect(&controller, &CleanupWindowController::finished, [&] { ++finishes; });
        QTRY_VERIFY(measureNice != -100);
        triggerRun(controller);
        QTRY_COMPARE(finishes, 1);
        const int interfaceNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        // A higher nice value means a lower priority, so the order wanted is interface, then run,
        // then measure, with strictly rising numbers.
        QVERIFY2(runNice > interfaceNice, qPrintable(QStringLiteral("%1 %2").arg(int(runNice)).arg(interfaceNice)));
        QVERIFY2(measureNice > runNice, qPrintable(QStringLiteral("%1 %2").arg(int(measureNice)).arg(int(runNice))));
    }

    void aRunGoesOnWhenTheWindowIsClosedAndReportsWhileTheControllerLives() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.openMeasures();
        WindowRig rig(script, {1});
        rig.controller.showWindow();
        triggerRun(rig.controller);
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run")).size(), 1);
        // The task is still held at its gate, so the window closes in the middle of the run.
        rig.controller.window()->close();
        script.openRuns();
        QTRY_COMPARE(rig.finishes, 1);
        QVERIFY(rig.parts.status()->text().startsWith(QStringLiteral("Fertig")));
    }

    // As when the program ends during a run: the controller goes, the task under way finishes
    // unheard and the next one is not started.
    void aRunOutlivingItsControllerIsCancelledWithoutReportOrCrash() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.add(QStringLiteral("b"), 1'000);
        script.openMeasures();
        ScriptedProbe probe({10'000'000'000, 20'000'000'000});
        int finishes = 0;
        // Made on the heap because it must go before the test ends; the QPointer turns null when
        // it has.
        QPointer<CleanupWindowController> controller = new CleanupWindowController(script.catalogue(), probe.probe());
        QObject::connect(controller, &CleanupWindowController::finished, [&] { ++finishes; });
        controller->showWindow();
        triggerRun(*controller);
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run")), QStringList{QStringLiteral("run a begins")});

        controller->deleteLater();
        // Task a is still held here, so the controller must be able to go without waiting for its
        // run, or this would never come true.
        QTRY_VERIFY(!controller);
        script.openRuns();
        // The run's thread holds the tasks, and with them the journal, until it has ended.
        QTRY_COMPARE(script.journal.use_count(), 1L);
        // b was ticked and its gate is open, so its absence shows that the run was cancelled and
        // not merely held up.
        QCOMPARE(script.journal->filtered(QStringLiteral("run")),
                 (QStringList{QStringLiteral("run a begins"), QStringLiteral("run a ends")}));
        // Gives a late report, queued by the ended run, the chance to arrive before the count is
        // checked.
        QTest::qWait(0);
        QCOMPARE(finishes, 0);
        QCOMPARE(probe.calls(), std::size_t(1)); // only the figure before the run was taken
    }
};

QTEST_MAIN(TestCleanupWindowRun)
#include "tst_cleanup_window_run.moc"
