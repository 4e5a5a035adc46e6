// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedTask.h"
#include "WindowTestSupport.h"

#include "ui/Spinner.h"

#include <QTest>

#include <functional>

namespace {

const QString kMeasuring = QStringLiteral("wird berechnet …");

// Answers with `key` sent to whatever has the keyboard focus in the alert, as a keyboard does;
// an alert the key did not close is given up rather than left to hang the test.
std::function<void(QDialog*)> pressing(Qt::Key key) {
    return [key](QDialog* box) {
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, key);
        if (box->isVisible())
            box->done(-1);
    };
}

// The rig's window, shown and active long enough for its keys to act, every size shown.
void showIdle(WindowRig& rig) {
    rig.controller.showWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.controller.window()));
    QTRY_VERIFY(!rig.parts.sizeTexts().contains(kMeasuring));
    QTRY_VERIFY(rig.controller.keysAct());
}

// `script` with one task "a", whose measures and runs go through at once.
const Script& withOneOpenTask(Script& script) {
    script.add(QStringLiteral("a"), 1'000);
    script.openAll();
    return script;
}

int runsBegun(const Script& script) {
    return static_cast<int>(script.journal->filtered(QStringLiteral("run .* begins")).size());
}

} // namespace

// What keeps the window from deleting twice or by one keystroke too many, and from losing a run
// when it is closed.
class TestCleanupWindowGuards : public QObject {
    Q_OBJECT
private slots:
    // Return in the window asks; a second Return, Enter, Escape or Space in the question keeps
    // the files. Only a click on "Freigeben" goes on.
    void theQuestionAnswersAbbrechenToTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("a second Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Space on the button that has the focus") << int(Qt::Key_Space);
    }
    void theQuestionAnswersAbbrechenToTheKeyboard() {
        QFETCH(int, key);
        Script script;
        script.add(QStringLiteral("caches"), 1'000'000'000);
        script.add(QStringLiteral("trash"), 2'000'000'000).permanent = true;
        script.openAll();
        WindowRig rig(script, {10'000'000'000});
        showIdle(rig);

        AlertAnswerer keys(pressing(static_cast<Qt::Key>(key)));
        QTest::keyClick(rig.controller.window(), Qt::Key_Return);
        QTRY_COMPARE(keys.seen().size(), std::size_t(1));
        QTRY_VERIFY(!shownAlert());
        QVERIFY(!rig.controller.isBusy()); // a run would have begun before the question's loop ended
        QCOMPARE(runsBegun(script), 0);
        QVERIFY(rig.parts.status()->text().isEmpty());
        QVERIFY(rig.parts.allCheckboxesEnabled());
        QVERIFY(rig.parts.runButton()->isEnabled());
        QCOMPARE(rig.probe.calls(), std::size_t(0));
    }

    // Return, and Space on the run button, start nothing until the window has held the focus for
    // a second; the second starts anew each time the window gets the focus back. A key typed for
    // the window that had the focus before is no answer.
    void keysActOnlyOnceTheFocusHasSettled_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onTheButton");
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("Return on the run button") << int(Qt::Key_Return) << true;
        QTest::newRow("Space on the run button") << int(Qt::Key_Space) << true;
    }
    void keysActOnlyOnceTheFocusHasSettled() {
        QFETCH(int, key);
        QFETCH(bool, onTheButton);
        Script script;
        WindowRig rig(withOneOpenTask(script), {1});
        QTRY_VERIFY(!rig.parts.sizeTexts().contains(kMeasuring)); // measured before it is shown
        QWidget* target = onTheButton ? static_cast<QWidget*>(rig.parts.runButton()) : rig.controller.window();
        const auto press = [&] {
            if (onTheButton)
                rig.parts.runButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(target, static_cast<Qt::Key>(key));
            QTest::qWait(300); // past the button's animated click
        };

        rig.controller.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.controller.window()));
        QVERIFY(!rig.controller.keysAct());
        press();
        QCOMPARE(runsBegun(script), 0);
        QVERIFY(!rig.controller.isBusy());

        // Settled, then another window takes the focus and gives it back: the second starts anew.
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.keysAct(), 3000);
        QWidget other;
        other.setWindowTitle(QStringLiteral("terminal"));
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!rig.controller.keysAct());
        rig.controller.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.controller.window()));
        QVERIFY(!rig.controller.keysAct());
        press();
        QCOMPARE(runsBegun(script), 0);

        // A second later the same key runs.
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.keysAct(), 3000);
        press();
        QTRY_COMPARE(runsBegun(script), 1);
    }

    // A click is a deliberate act: the run button takes it at once.
    void aClickRunsAtOnce() {
        Script script;
        WindowRig rig(withOneOpenTask(script), {1});
        QTRY_VERIFY(!rig.parts.sizeTexts().contains(kMeasuring));
        rig.controller.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.controller.window()));
        QVERIFY(!rig.controller.keysAct());
        QTest::mouseClick(rig.parts.runButton(), Qt::LeftButton);
        QTRY_COMPARE(runsBegun(script), 1);
    }

    // Press, release, and the second press of a double-click coming after a run that ended at
    // once: one run.
    void aDoubleClickOnTheRunButtonStartsOneRun() {
        Script script;
        WindowRig rig(withOneOpenTask(script), {1});
        showIdle(rig);

        QTest::mousePress(rig.parts.runButton(), Qt::LeftButton);
        QTest::mouseRelease(rig.parts.runButton(), Qt::LeftButton);
        QTRY_COMPARE(rig.finishes, 1);
        QTRY_VERIFY(rig.parts.runButton()->isEnabled());
        QTest::mouseDClick(rig.parts.runButton(), Qt::LeftButton);
        QTest::mouseRelease(rig.parts.runButton(), Qt::LeftButton);
        QVERIFY(!rig.controller.isBusy()); // a click starts a run at once
        QCOMPARE(runsBegun(script), 1);
        QCOMPARE(rig.finishes, 1);

        // A click of its own later is a new run.
        QTest::mouseClick(rig.parts.runButton(), Qt::LeftButton);
        QTRY_COMPARE(rig.finishes, 2);
    }

    // A Return held down repeats; the repeats are no new presses.
    void aHeldReturnStartsOneRun() {
        Script script;
        WindowRig rig(withOneOpenTask(script), {1});
        showIdle(rig);

        QTest::simulateEvent(rig.controller.window(), true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                             false);
        QTRY_COMPARE(rig.finishes, 1);
        QTRY_VERIFY(rig.parts.runButton()->isEnabled());
        for (int i = 0; i < 3; ++i)
            QTest::simulateEvent(rig.controller.window(), true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                                 true);
        QTest::simulateEvent(rig.controller.window(), false, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                             false);
        QTest::qWait(300); // past the button's animated click
        QVERIFY(!rig.controller.isBusy());
        QCOMPARE(runsBegun(script), 1);
        QCOMPARE(rig.finishes, 1);
    }

    void maximisingAndFullScreenAreUndone_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void maximisingAndFullScreenAreUndone() {
        QFETCH(int, state);
        Script script;
        WindowRig rig(withOneOpenTask(script), {1});
        showIdle(rig);
        const QSize size = rig.controller.window()->size();
        const QRect bar = rig.parts.part(QStringLiteral("bottomBar"))->geometry();

        rig.controller.window()->setWindowState(static_cast<Qt::WindowState>(state));
        QTRY_COMPARE(rig.controller.window()->windowState(), Qt::WindowNoState);
        QTRY_COMPARE(rig.controller.window()->size(), size);
        QCOMPARE(rig.parts.part(QStringLiteral("bottomBar"))->geometry(), bar);
    }

    // Closed during a run, the controller stays until the run and the pass after it are over:
    // the report and finished() still come, and only then may the owner let it go.
    void aWindowClosedDuringARunIsReleasedWhenTheWorkIsDone() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.openMeasures();
        WindowRig rig(script, {10'000'000'000, 11'000'000'000});
        showIdle(rig);

        triggerRun(rig.controller);
        QTRY_COMPARE(runsBegun(script), 1);
        QVERIFY(rig.controller.window()->close());
        QVERIFY(!rig.controller.window()->isVisible());
        QVERIFY(rig.order.isEmpty());

        script.openRuns();
        QTRY_COMPARE(rig.order, (QStringList{QStringLiteral("finish"), QStringLiteral("close")}));
        QCOMPARE(rig.parts.status()->text(), QStringLiteral("Fertig – jetzt 11,0 GB frei (+1,0 GB)."));
    }

    // Shown again during the run, the window shows the run going on and is not released after it.
    void aWindowShownAgainDuringARunShowsItAndStays() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.openMeasures();
        WindowRig rig(script, {1});
        showIdle(rig);

        triggerRun(rig.controller);
        QTRY_COMPARE(runsBegun(script), 1);
        QVERIFY(rig.controller.window()->close());
        rig.controller.showWindow();
        QVERIFY(rig.controller.window()->isVisible());
        QVERIFY(rig.controller.isBusy());
        QVERIFY(!rig.parts.anyCheckboxEnabled());
        QVERIFY(!rig.parts.runButton()->isEnabled());
        QVERIFY(qobject_cast<Spinner*>(rig.parts.spinner())->isAnimating());
        QCOMPARE(rig.parts.status()->text(), QStringLiteral("Wird freigegeben …"));
        triggerRun(rig.controller); // no second run beside the first
        QTest::keyClick(rig.controller.window(), Qt::Key_Return);

        script.openRuns();
        QTRY_COMPARE(rig.finishes, 1);
        QTRY_VERIFY(!rig.parts.sizeTexts().contains(kMeasuring));
        QTest::qWait(100); // the pass's end follows its last size
        QCOMPARE(rig.closes, 0);
        QCOMPARE(runsBegun(script), 1);
    }

    // Closed while measuring, the controller stays until the pass is over; nothing else waits.
    void aWindowClosedWhileMeasuringIsReleasedAfterThePass() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.add(QStringLiteral("b"), 2'000);
        WindowRig rig(script, {1});
        rig.controller.showWindow();

        QVERIFY(rig.controller.window()->close());
        QCOMPARE(rig.closes, 0);
        script.openMeasures();
        QTRY_COMPARE(rig.closes, 1);

        // Idle, a close is told at once.
        rig.controller.showWindow();
        QVERIFY(rig.controller.window()->close());
        QCOMPARE(rig.closes, 2);
    }
};

QTEST_MAIN(TestCleanupWindowGuards)
#include "tst_cleanup_window_guards.moc"
