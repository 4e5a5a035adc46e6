// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Thresholds.h"

#include <QTest>

#include <limits>

// Which thresholds can stand, alone and as a pair: what the dialog accepts and the preference file
// keeps.
class TestThresholds : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they stand here and calls a slot ending in _data
    // first to fill the table for the slot that shares its name.
    void validation_data();
    void validation();
};

namespace {
// NaN compares false with every number, so a check written as "refuse when yellow <= red" would
// let it through; both columns get a NaN row for that reason.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

void TestThresholds::validation_data() {
    QTest::addColumn<double>("yellow");
    QTest::addColumn<double>("red");
    QTest::addColumn<bool>("valid");

    QTest::newRow("the defaults are valid") << 80.0 << 50.0 << true;
    QTest::newRow("fractions are valid") << 12.5 << 0.5 << true;
    QTest::newRow("yellow equal to red is refused") << 50.0 << 50.0 << false;
    QTest::newRow("yellow below red is refused") << 40.0 << 50.0 << false;
    QTest::newRow("red zero is refused") << 80.0 << 0.0 << false;
    QTest::newRow("a negative red is refused") << 80.0 << -1.0 << false;
    QTest::newRow("both not positive is refused") << 0.0 << -1.0 << false;
    QTest::newRow("NaN as yellow is refused") << kNaN << 50.0 << false;
    QTest::newRow("NaN as red is refused") << 80.0 << kNaN << false;
    QTest::newRow("an infinite yellow is refused") << kInf << 50.0 << false;
    QTest::newRow("infinite yellow and red are refused") << kInf << kInf << false;
    // With 1e-300 above 1e-301 the pair keeps its order, and nothing demands a minimum size beyond
    // being above zero.
    QTest::newRow("tiny positive values are valid") << 1e-300 << 1e-301 << true;
    QTest::newRow("the smallest double above 0 is a red that stands")
        << 1e-300 << std::numeric_limits<double>::denorm_min() << true;
    // The upper bound on yellow is inclusive: 1000000 stands, while 1000000.0001 two rows below is
    // refused.
    QTest::newRow("a million GB as yellow is valid") << 1e6 << 1.0 << true;
    QTest::newRow("a yellow above a million GB is refused") << 1e308 << 1.0 << false;
    QTest::newRow("a yellow a hair above a million GB is refused") << 1000000.0001 << 1.0 << false;
}

void TestThresholds::validation() {
    QFETCH(double, yellow);
    QFETCH(double, red);
    QFETCH(bool, valid);
    // Each row fetches its own pair, so a failure is reported under that row's sentence.
    QCOMPARE(thresholdsValid(yellow, red), valid);
}

QTEST_APPLESS_MAIN(TestThresholds)
#include "tst_thresholds.moc"
