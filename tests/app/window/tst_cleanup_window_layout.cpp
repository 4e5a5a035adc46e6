// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedTask.h"
#include "WindowTestSupport.h"

#include "Text.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// How the window is built: its parts, their order and measures, and its first state.
class TestCleanupWindowLayout : public QObject {
    Q_OBJECT
private slots:
    // The empty catalogue shows that the fixed parts are there without a single block. Seven tasks
    // show that the blocks keep their index order between the intro and the status.
    void theOuterStackHoldsIntroBlocksStatusAndBar_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("an empty catalogue") << 0;
        QTest::newRow("one task") << 1;
        QTest::newRow("seven tasks") << 7;
    }
    void theOuterStackHoldsIntroBlocksStatusAndBar() {
        QFETCH(int, count);
        Script script;
        for (int i = 0; i < count; ++i)
            script.add(QStringLiteral("Aufgabe %1").arg(i), 1'000'000);
        CleanupWindowController controller(script.catalogue());
        QLayout* outer = controller.window()->layout();
        QVERIFY(outer);
        // Three fixed items surround one block per task: seven tasks make 7 + 3 = 10 items, an
        // empty catalogue leaves 3.
        QCOMPARE(outer->count(), count + 3);
        // widget() is null for a spacer or a nested layout, so this loop relies on the outer
        // layout holding plain widgets.
        QStringList order;
        for (int i = 0; i < outer->count(); ++i)
            order << outer->itemAt(i)->widget()->objectName();
        // For one task the list reads introLabel, taskBlock0, statusLabel, bottomBar. Comparing
        // whole lists catches a part in the wrong place as well as a missing one.
        QStringList expected{QStringLiteral("introLabel")};
        for (int i = 0; i < count; ++i)
            expected << QStringLiteral("taskBlock%1").arg(i);
        expected << QStringLiteral("statusLabel") << QStringLiteral("bottomBar");
        QCOMPARE(order, expected);
        QCOMPARE(outer->spacing(), 14);
        QCOMPARE(outer->contentsMargins(), QMargins(20, 20, 20, 20));
    }

    // One task has a known size; the other has none and starts unticked. Both kinds of row have to
    // meet the same measures.
    void theMeasuresFitTogether() {
        Script script;
        script.add(QStringLiteral("App-Caches"), 1'000'000);
        script.add(QStringLiteral("Papierkorb leeren"), std::nullopt, false);
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        controller.showWindow();
        // Positions and sizes are read only after the window is exposed, when the layout has
        // placed its widgets.
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));

        QCOMPARE(controller.window()->width(), 540);
        // The window's 540 less the outer margins of 20 on each side leaves 500 for the parts that
        // fill the stack's width.
        QCOMPARE(parts.part(QStringLiteral("introLabel"))->width(), 500);
        QCOMPARE(parts.status()->width(), 500);
        QCOMPARE(parts.part(QStringLiteral("bottomBar"))->width(), 500);
        for (int i = 0; i < 2; ++i) {
            QWidget* row = parts.part(QStringLiteral("taskRow%1").arg(i));
            QWidget* block = parts.part(QStringLiteral("taskBlock%1").arg(i));
            QCOMPARE(row->width(), 500);
            // The detail is indented by 20 and 480 wide, and 20 + 480 = 500, so it ends at the
            // same right edge as the row above it.
            QCOMPARE(parts.detailLabel(i)->width(), 480);
            // mapTo() gives the position inside the block whatever widgets lie between.
            // QRect::bottom() is the last pixel inside the row, hence the + 1 before the gap of 2
            // below: a row at 0 with a height of 24 has its bottom at 23 and its detail at 26.
            QCOMPARE(parts.detailLabel(i)->mapTo(block, QPoint(0, 0)).x(), 20);
            // The detail sits 2 below the row.
            QCOMPARE(parts.detailLabel(i)->mapTo(block, QPoint(0, 0)).y(), row->geometry().bottom() + 1 + 2);
            // The checkbox takes the slack; the size ends at the row's right edge.
            QCOMPARE(parts.checkbox(i)->x(), 0);
            QVERIFY(parts.checkbox(i)->width() > parts.sizeLabel(i)->width());
            // right() is x + width - 1, so 499 is the last pixel of a row 500 wide.
            QCOMPARE(parts.sizeLabel(i)->geometry().right(), 499);
            QVERIFY(parts.sizeLabel(i)->alignment().testFlag(Qt::AlignRight));
        }
        // The height follows the content: no wrapped text is cut off.
        for (auto* label : controller.window()->findChildren<QLabel*>()) {
            // The height wrapped text needs depends on its width, so each label is asked about the
            // width the layout really gave it. A label without wrapping is left out.
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));
        }
    }

    void theFontsAndColoursFollowTheirRoles() {
        Script script;
        script.add(QStringLiteral("App-Caches"), 1'000'000);
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);

        const QFont title = parts.checkbox(0)->font();
        QCOMPARE(title.pixelSize(), 13);
        QCOMPARE(title.weight(), QFont::DemiBold);
        QCOMPARE(parts.total()->font().pixelSize(), 13);
        QCOMPARE(parts.total()->font().weight(), QFont::DemiBold);
        QCOMPARE(parts.detailLabel(0)->font().pixelSize(), 11);

        const QFont size = parts.sizeLabel(0)->font();
        QCOMPARE(size.pixelSize(), 13);
        QCOMPARE(size.weight(), QFont::Normal);
        const QFontMetrics metrics(size);
        // Each digit is measured against '0'. With equal advances 1,1 GB and 8,8 GB take the same
        // width, so the figures line up in the right-aligned column.
        for (char digit = '1'; digit <= '9'; ++digit)
            QCOMPARE(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0')));

        // The grey is taken from the window's own palette, so the test holds for light and dark
        // colour schemes alike. It must first differ from the normal text colour, or the
        // comparisons below would pass without proving anything.
        const QColor grey = controller.window()->palette().color(QPalette::PlaceholderText);
        QVERIFY(grey != controller.window()->palette().color(QPalette::WindowText));
        // The casts give the braced list one element type, which the loop needs to deduce what it
        // runs over.
        for (QWidget* secondary : {static_cast<QWidget*>(parts.sizeLabel(0)),
                                   static_cast<QWidget*>(parts.detailLabel(0)), static_cast<QWidget*>(parts.status())})
            QCOMPARE(secondary->palette().color(QPalette::WindowText), grey);
        QVERIFY(parts.part<QLabel>(QStringLiteral("introLabel"))->palette().color(QPalette::WindowText) != grey);
    }

    void theWindowHasATitleAndCloseButtonOnlyAndAFixedSize() {
        Script script;
        script.add(QStringLiteral("App-Caches"), 1'000'000);
        CleanupWindowController controller(script.catalogue());
        QWidget* window = controller.window();
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->windowTitle(), QStringLiteral("Speicher freigeben"));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum are what make the size fixed. They are compared with the size
        // after showing, when the height has been fitted to the content.
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());
        // Qt clamps resize() to the minimum and maximum, so a request for 800 by 900 has to leave
        // the size unchanged.
        window->resize(800, 900);
        QCOMPARE(window->size(), window->minimumSize());

        // Centred when built, before the frame was known: off by no more than the frame.
        const QRect screen = window->screen()->availableGeometry();
        // geometry() leaves out the title bar and borders, frameGeometry() includes them. The
        // larger of the top and left differences is the tolerance: with a title bar of 30 and a
        // border of 2 it is 30, and a centre may be off by 31. The extra 1 covers the rounding of
        // QRect::center().
        const int frame = qMax(window->geometry().top() - window->frameGeometry().top(),
                               window->geometry().left() - window->frameGeometry().left());
        QVERIFY(qAbs(window->geometry().center().x() - screen.center().x()) <= frame + 1);
        QVERIFY(qAbs(window->geometry().center().y() - screen.center().y()) <= frame + 1);
    }

    void closingHidesTheWindowAndTellsTheOwner() {
        Script script;
        script.add(QStringLiteral("App-Caches"), 1'000'000);
        CleanupWindowController controller(script.catalogue());
        int closes = 0;
        QObject::connect(&controller, &CleanupWindowController::closed, [&] { ++closes; });
        // QPointer turns null when its widget is deleted, so the check further down can tell a
        // hidden window from a destroyed one.
        const QPointer<QWidget> window = controller.window();
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QVERIFY(window->close());
        // The owner hears of it once the measuring pass the window started has ended.
        QCOMPARE(closes, 0);
        // The task's measure has been waiting at its gate since the window was built. Opening it
        // lets the pass end, and the signal then needs the event loop to arrive, hence the waiting
        // comparison.
        script.openMeasures();
        QTRY_COMPARE(closes, 1);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        // The same window can be shown again after closing, without a new controller.
        controller.showWindow();
        QVERIFY(window->isVisible());
    }

    void theFirstStateFollowsTheDefaultTicks_data() {
        QTest::addColumn<QList<bool>>("defaults");
        QTest::addColumn<bool>("runEnabled");
        // One tick among three tasks is enough to enable the button. Two unticked tasks must give
        // the same disabled button as no tasks at all.
        QTest::newRow("every task ticked by default") << QList<bool>{true, true, true} << true;
        QTest::newRow("one task ticked by default") << QList<bool>{false, true, false} << true;
        QTest::newRow("no task ticked by default leaves the button disabled") << QList<bool>{false, false} << false;
        QTest::newRow("an empty catalogue leaves the button disabled") << QList<bool>{} << false;
    }
    void theFirstStateFollowsTheDefaultTicks() {
        QFETCH(QList<bool>, defaults);
        QFETCH(bool, runEnabled);
        Script script;
        for (int i = 0; i < defaults.size(); ++i)
            script.add(QStringLiteral("Aufgabe %1").arg(i), 2'000'000'000, defaults[i]);
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);

        QCOMPARE(parts.part<QLabel>(QStringLiteral("introLabel"))->text(),
                 QStringLiteral("Wähle aus, was entfernt werden soll. Deine eigenen Dokumente, Fotos und Musik bleiben "
                                "unangetastet."));
        QCOMPARE(parts.ticks(), defaults);
        for (int i = 0; i < defaults.size(); ++i) {
            QCOMPARE(parts.checkbox(i)->text(), QStringLiteral("Aufgabe %1").arg(i));
            QCOMPARE(parts.detailLabel(i)->text(), QStringLiteral("Was Aufgabe %1 entfernt.").arg(i));
            // The gates are never opened in this test, so the placeholder cannot be replaced
            // between these checks.
            QCOMPARE(parts.sizeLabel(i)->text(), QStringLiteral("wird berechnet …"));
        }
        // Nothing is measured yet (every measure waits at its gate): the total counts zero.
        QCOMPARE(parts.total()->text(), QStringLiteral("Ausgewählt: ca. 0,0 GB"));
        QCOMPARE(parts.runButton()->text(), QStringLiteral("Ausgewähltes freigeben"));
        QCOMPARE(parts.runButton()->isEnabled(), runEnabled);
        QVERIFY(parts.runButton()->isDefault());
        QVERIFY(parts.status()->text().isEmpty());
        // isHidden() is asked rather than isVisible(): the window is never shown here, so every
        // child would count as not visible, even one that was not hidden itself.
        QVERIFY(parts.spinner()->isHidden());
        QVERIFY(parts.allCheckboxesEnabled());
    }

    void theWindowLooksTidy() {
        // Kept as a picture for people to look at; nothing is compared.
        Script script;
        script.add(QStringLiteral("App-Caches"), 1'234'000'000);
        script.add(QStringLiteral("Protokolldateien"), 56'000'000);
        // add() returns the scripted task by reference, so the flag is set before catalogue() is
        // read.
        script.add(QStringLiteral("Papierkorb leeren"), std::nullopt, false).permanent = true;
        script.openMeasures();
        CleanupWindowController controller(script.catalogue());
        WindowParts parts(controller);
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        // A pass measures in catalogue order, so once the last row has its answer the two rows
        // above it show their sizes too and the picture holds no placeholder.
        QTRY_COMPARE(parts.sizeLabel(2)->text(), QStringLiteral("Größe unbekannt"));
        // The name is relative, so the picture lands in the working directory of the test and
        // replaces an earlier one. The test fails if it cannot be written.
        QVERIFY(controller.window()->grab().save(QStringLiteral("cleanup-window-offscreen.png")));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc code is included at the end,
// after the definition it refers to.
QTEST_MAIN(TestCleanupWindowLayout)
#include "tst_cleanup_window_layout.moc"
