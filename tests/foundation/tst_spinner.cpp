// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Spinner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

// Checks a small busy indicator from outside, through its visibility, its isAnimating() state and
// the pictures it paints. Two tests use a bare widget, since state alone needs no window. The
// other two put it in a layout of a window that is really shown, because painting and placement
// depend on that.
class TestSpinner : public QObject {
    Q_OBJECT
private slots:
    void itIsHiddenAndStillUntilStarted() {
        Spinner spinner;
        QVERIFY(spinner.isHidden());
        QVERIFY(!spinner.isAnimating());
    }

    void itShowsAndTurnsWhileStartedAndHidesWhenStopped() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* spinner = new Spinner;
        layout->addWidget(spinner);
        window.show();
        // isVisible() is true only when the parent window is shown too, so the window must be up
        // before the spinner is checked.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        spinner->startAnimation();
        QVERIFY(spinner->isVisible());
        QVERIFY(spinner->isAnimating());
        const QImage first = spinner->grab().toImage();
        QTRY_VERIFY(spinner->grab().toImage() != first); // the wheel moves on by itself

        spinner->stopAnimation();
        QVERIFY(spinner->isHidden());
        QVERIFY(!spinner->isAnimating());
    }

    // Starts are not counted: one stop ends the animation after two starts.
    void startingTwiceKeepsOneAnimation() {
        Spinner spinner;
        spinner.startAnimation();
        spinner.startAnimation();
        QVERIFY(spinner.isAnimating());
        spinner.stopAnimation();
        QVERIFY(!spinner.isAnimating());
    }

    void itsPlaceInALayoutStaysWhenHidden() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* spinner = new Spinner;
        auto* button = new QPushButton(QStringLiteral("Los"));
        layout->addStretch(1);
        layout->addWidget(spinner);
        layout->addWidget(button);
        window.resize(300, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int hiddenX = button->x();
        spinner->startAnimation();
        // Applies a pending relayout at once, so the positions read next are the current ones.
        layout->activate();
        QCOMPARE(button->x(), hiddenX);
        QCOMPARE(spinner->size(), QSize(16, 16));
    }
};

QTEST_MAIN(TestSpinner)
#include "tst_spinner.moc"
