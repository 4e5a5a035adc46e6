// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/FocusDwell.h"

#include <QWidget>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Short, so that the rows that wait it out stay quick; long enough that a check right after a
// step comes well within it.
constexpr std::chrono::milliseconds kDwell = 400ms;

} // namespace

// Keys act in a window only once it has held the focus for the dwell; each new focus starts anew.
class TestFocusDwell : public QObject {
    Q_OBJECT
private slots:
    void heldOnlyAfterTheDwellInFocus_data();
    void heldOnlyAfterTheDwellInFocus();
};

// Each step: "make" (the dwell), "focus" (the window gains it), "other" (another window takes
// it), "hide", "show", "wait" (past the dwell).
void TestFocusDwell::heldOnlyAfterTheDwellInFocus_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("held");
    QTest::newRow("just after the window gains the focus: not yet") << QStringList{"make", "focus"} << false;
    QTest::newRow("a dwell later: held") << QStringList{"make", "focus", "wait"} << true;
    QTest::newRow("shown but never in focus: never held") << QStringList{"make", "other", "wait"} << false;
    QTest::newRow("the focus gone to another window: not held")
        << QStringList{"make", "focus", "wait", "other"} << false;
    QTest::newRow("the focus back: the time starts anew")
        << QStringList{"make", "focus", "wait", "other", "focus"} << false;
    QTest::newRow("the focus back, a dwell later: held")
        << QStringList{"make", "focus", "wait", "other", "focus", "wait"} << true;
    QTest::newRow("hidden and shown again: the time starts anew")
        << QStringList{"make", "focus", "wait", "hide", "show", "focus"} << false;
    QTest::newRow("made while the window is in focus: counts from then") << QStringList{"focus", "make"} << false;
    QTest::newRow("made while the window is in focus, a dwell later: held")
        << QStringList{"focus", "make", "wait"} << true;
}

void TestFocusDwell::heldOnlyAfterTheDwellInFocus() {
    QFETCH(QStringList, steps);
    QFETCH(bool, held);
    QWidget window;
    window.setWindowTitle(QStringLiteral("window"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    FocusDwell* dwell = nullptr;
    for (const QString& step : steps) {
        if (step == QLatin1String("make")) {
            dwell = new FocusDwell(&window, kDwell);
        } else if (step == QLatin1String("focus")) {
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        } else if (step == QLatin1String("other")) {
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (step == QLatin1String("hide")) {
            window.hide();
        } else if (step == QLatin1String("show")) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        } else {
            QTest::qWait(int((kDwell + 100ms).count()));
        }
    }
    QVERIFY(dwell);
    QCOMPARE(dwell->held(), held);
}

QTEST_MAIN(TestFocusDwell)
#include "tst_focusdwell.moc"
