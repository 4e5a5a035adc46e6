// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedTask.h"
#include "WindowTestSupport.h"

#include "ui/WindowAccessibility.h"

#include <QAccessible>
#include <QTest>

// Measuring in the background and the selected total.
class TestCleanupWindowMeasuring : public QObject {
    Q_OBJECT
private slots:
    // Each measure waits at its own gate and the test opens them one by one, so the state between
    // two results can be checked without depending on timing.
    void sizesAppearOneByOneAsTheyAreMeasured() {
        Script script;
        script.add(QStringLiteral("a"), 1'500'000'000);
        script.add(QStringLiteral("b"), std::nullopt);
        script.add(QStringLiteral("c"), 250'200'000'000);
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        // Three copies of the placeholder, one per row, for comparing all size labels at once.
        const QStringList measuring(3, QStringLiteral("wird berechnet …"));
        QCOMPARE(parts.sizeTexts(), measuring);
        // A screen reader hears each row's size with its title, and the detail as its description.
        QCOMPARE(parts.checkbox(0)->accessibleName(), QStringLiteral("a, wird berechnet …"));
        QCOMPARE(parts.checkbox(2)->accessibleDescription(), QStringLiteral("Was c entfernt."));

        // Only a is let through. Its size has to reach the label, the accessible name and the
        // total while the other two rows keep waiting.
        script[0].measureGate->letOneThrough();
        QTRY_COMPARE(parts.sizeLabel(0)->text(), QStringLiteral("1,5 GB"));
        QCOMPARE(parts.checkbox(0)->accessibleName(), QStringLiteral("a, 1,5 GB"));
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 1,5 GB"));
        QCOMPARE(parts.sizeLabel(1)->text(), QStringLiteral("wird berechnet …")); // b is still at its gate

        script[1].measureGate->letOneThrough();
        QTRY_COMPARE(parts.sizeLabel(1)->text(), QStringLiteral("Größe unbekannt"));
        QCOMPARE(parts.checkbox(1)->accessibleName(), QStringLiteral("b, Größe unbekannt"));
        // An unknown size is an answer as well: the placeholder goes, but the total stays at the
        // 1.5 GB of a.
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 1,5 GB"));

        script[2].measureGate->letOneThrough();
        QTRY_COMPARE(parts.sizeLabel(2)->text(), QStringLiteral("250 GB"));
        // 1.5 + 250.2 = 251.7 GB, shown as a whole number: 252. The small total before it still
        // had one decimal.
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 252 GB"));
    }

    void aPassMeasuresInCatalogueOrderOffTheMainThread() {
        Script script;
        for (const char* name : {"a", "b", "c", "d"})
            script.add(QString::fromLatin1(name), 1'000);
        script.openMeasures();
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        // Waiting for four entries comes first, because the pass runs on another thread and may
        // have noted only some of them by now.
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("measure")).size(), 4);
        // The whole journal is compared, not just the measures, so anything else the tasks had
        // noted, such as a run, would fail here too.
        QCOMPARE(script.journal->events(), (QStringList{QStringLiteral("measure a"), QStringLiteral("measure b"),
                                                        QStringLiteral("measure c"), QStringLiteral("measure d")}));
        // A measure on the main thread would block the window for as long as it takes.
        QVERIFY(script.journal->onMainThread().isEmpty());
        // A journal entry does not mean that its result has reached the window yet, so the last
        // label is waited for separately. 1,000 bytes round to 0,0 GB.
        QTRY_COMPARE(parts.sizeLabel(3)->text(), QStringLiteral("0,0 GB"));
    }

    void theTotalCountsTickedSizesWithUnknownOnesAsZero_data() {
        QTest::addColumn<QList<qint64>>("sizes"); // -1: the measure tells nothing
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("runEnabled");
        // 1.2 + 0.3 = 1.5 GB; the third size, 5 GB, is known but not ticked and stays out.
        QTest::newRow("ticked known sizes add up")
            << QList<qint64>{1'200'000'000, 300'000'000, 5'000'000'000} << QList<bool>{true, true, false}
            << "Ausgewählt: ca. 1,5 GB" << true;
        QTest::newRow("an unknown size counts as zero")
            << QList<qint64>{1'200'000'000, -1} << QList<bool>{true, true} << "Ausgewählt: ca. 1,2 GB" << true;
        // The button follows the ticks and not the total: a total of zero with something ticked
        // leaves it enabled.
        QTest::newRow("only unknown sizes ticked: zero and the button enabled")
            << QList<qint64>{-1, -1, 7'000'000'000} << QList<bool>{true, true, false} << "Ausgewählt: ca. 0,0 GB"
            << true;
        QTest::newRow("a ticked size of zero still enables the button")
            << QList<qint64>{0, 9'000'000'000} << QList<bool>{true, false} << "Ausgewählt: ca. 0,0 GB" << true;
        QTest::newRow("nothing ticked: zero and the button disabled")
            << QList<qint64>{4'000'000'000, -1} << QList<bool>{false, false} << "Ausgewählt: ca. 0,0 GB" << false;
        // 120 + 60 = 180 GB, shown without a decimal, unlike the 1,5 GB of the first row.
        QTest::newRow("large sizes are shown without decimals")
            << QList<qint64>{120'000'000'000, 60'000'000'000} << QList<bool>{true, true} << "Ausgewählt: ca. 180 GB"
            << true;
    }
    void theTotalCountsTickedSizesWithUnknownOnesAsZero() {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<bool>, ticks);
        QFETCH(QString, total);
        QFETCH(bool, runEnabled);
        Script script;
        // Only a negative number becomes a missing answer. Zero stays a known size, which has a
        // data row of its own.
        for (int i = 0; i < sizes.size(); ++i)
            script.add(QString::number(i), sizes[i] < 0 ? std::nullopt : std::optional<std::int64_t>(sizes[i]));
        script.openMeasures();
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        // Rows still being measured and rows of unknown size both add nothing to the total, so the
        // test waits until no placeholder is left before it trusts the figure.
        QTRY_VERIFY(!parts.sizeTexts().contains(QStringLiteral("wird berechnet …")));

        // Tasks added without a third argument start ticked, so only boxes that differ from the
        // wanted state are clicked. click() sends the same signals as a user's click.
        for (int i = 0; i < ticks.size(); ++i) {
            if (parts.checkbox(i)->isChecked() != ticks[i])
                parts.checkbox(i)->click();
        }
        // There is no waiting here: the total and the button have to be up to date by the time
        // click() returns.
        QCOMPARE(parts.total()->text(), total);
        QCOMPARE(parts.runButton()->isEnabled(), runEnabled);
    }

    void untickingDropsTheSizeFromTheTotalButKeepsItsLabel() {
        Script script;
        script.add(QStringLiteral("a"), 2'000'000'000);
        script.add(QStringLiteral("b"), 500'000'000);
        script.openMeasures();
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        // Both sizes are in once the total reads 2.0 + 0.5 = 2.5 GB, so the clicks below work with
        // known figures.
        QTRY_COMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 2,5 GB"));

        parts.checkbox(0)->click();
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 0,5 GB"));
        QCOMPARE(parts.sizeLabel(0)->text(), QStringLiteral("2,0 GB"));
        parts.checkbox(1)->click();
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 0,0 GB"));
        QVERIFY(!parts.runButton()->isEnabled());
        // Ticking again brings the size back at once. The check follows without running the event
        // loop, so the figure has to come from the earlier measurement.
        parts.checkbox(0)->click();
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 2,0 GB"));
        QVERIFY(parts.runButton()->isEnabled());
    }

    // The pass started with the window is still at its first task when a run ends and starts a
    // newer one: the newer sizes are shown, and the late result of the older pass is dropped.
    void aPassOvertakenByANewerOneShowsOnlyTheNewerSizes() {
        // The measure runs on another thread and may outlast this function if a check fails early.
        // Shared ownership keeps the gate and the counter alive for it.
        auto gate = std::make_shared<Gate>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        CleanupTask task;
        task.title = QStringLiteral("a");
        task.defaultOn = true;
        task.measure = [gate, calls](const CancelToken&) -> std::optional<std::int64_t> {
            // fetch_add() returns the old value, so exactly one call sees 0 and waits at the gate.
            // Later calls answer at once with a different size, which shows whose result a label
            // holds.
            if (calls->fetch_add(1) == 0) {
                gate->pass();
                return 1'500'000'000;
            }
            return 2'500'000'000;
        };
        task.run = [](const CancelToken&) { return TaskOutcome::done(); };
        ScriptedProbe probe({10'000'000'000});
        CleanupWindowController controller({task}, probe.probe());
        WindowParts parts(controller);
        QCOMPARE(parts.sizeLabel(0)->text(), QStringLiteral("wird berechnet …"));
        // The first pass holds at the gate before the run, else the newer pass could be the one
        // that meets it first.
        QTRY_COMPARE(calls->load(), 1);

        // The first pass is held by its gate during all of this, so neither the run nor the pass
        // after it may wait for the older one to end.
        triggerRun(controller);
        QTRY_VERIFY(parts.status()->text().startsWith(QStringLiteral("Fertig")));
        QTRY_COMPARE(parts.sizeLabel(0)->text(), QStringLiteral("2,5 GB"));
        // Two passes have begun, one with the window and one after the run.
        QCOMPARE(controller.session().generation(), std::uint64_t(2));

        gate->open(); // the first pass's result comes late
        // Idle means the older pass has ended as well. Without this wait the checks below could
        // pass simply because its 1.5 GB had not come back yet.
        QTRY_VERIFY(controller.session().isIdle());
        // One call per pass: dropping the late result must not start another measurement.
        QCOMPARE(calls->load(), 2);
        QCOMPARE(parts.sizeLabel(0)->text(), QStringLiteral("2,5 GB"));
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 2,5 GB"));
    }

    void aPassGoesOnAfterItsWindowIsGoneAndDeliversNothing() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.add(QStringLiteral("b"), 2'000);
        // The controller lives on the heap so that it can be deleted in the middle of a pass,
        // while the script with its gates and journal stays alive.
        auto* controller = new CleanupWindowController(script.catalogue());
        script[0].measureGate->letOneThrough();
        QTRY_COMPARE(script.journal->events(), QStringList{QStringLiteral("measure a")});
        delete controller; // the result of a may still be on its way to the main thread
        script[1].measureGate->letOneThrough();
        // The second entry proves that the pass went on without its window. Nothing is compared
        // after the last wait: a result delivered to the deleted controller would show itself as a
        // crash.
        QTRY_COMPARE(script.journal->events().size(), 2);
        QTest::qWait(0); // hand out whatever was queued: nobody must receive it
    }

    void aScreenReaderMeetsAWindowWhoseTabOrderFollowsTheRows() {
        // This comes before the first query, because Qt keeps the accessible interface it has once
        // created for an object.
        installWindowAccessibility();
        Script script;
        for (const char* name : {"a", "b", "c"})
            script.add(QString::fromLatin1(name), 1'000);
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(parts.window());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Speicher freigeben"));
        const QList<QWidget*> order{parts.checkbox(0), parts.checkbox(1), parts.checkbox(2), parts.runButton()};
        // Neighbours are checked in pairs: four widgets make three steps, from the first checkbox
        // down to the run button.
        for (qsizetype i = 0; i + 1 < order.size(); ++i) {
            QWidget* next = order[i]->nextInFocusChain();
            // The focus chain also holds widgets that Tab does not stop at, such as labels, and
            // these are skipped. The walk ends at the expected widget or at any other Tab stop,
            // and in the latter case the comparison fails.
            while (next != order[i + 1] && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain(); // what Tab passes over
            QCOMPARE(next, order[i + 1]);
        }
    }
};

QTEST_MAIN(TestCleanupWindowMeasuring)
#include "tst_cleanup_window_measuring.moc"
