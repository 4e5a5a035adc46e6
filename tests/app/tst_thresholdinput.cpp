// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecimalCommaLocale.h"
#include "DecimalNumber.h"
#include "ThresholdInput.h"

#include <QTest>

#include <limits>

// The text a threshold field opens with, whatever the user's locale.
class TestThresholdInput : public QObject {
    Q_OBJECT
private slots:
    void theFieldIgnoresTheUsersNumberLocale();
    void fieldText_data();
    void fieldText();
};

namespace {
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

void TestThresholdInput::theFieldIgnoresTheUsersNumberLocale() {
    QString shown;
    {
        // The block keeps the comma locale to the formatting alone; the comparison runs after
        // `comma` has gone out of scope. A formatter that followed the locale would give 12,5
        // here.
        const DecimalCommaLocale comma;
        if (!comma.switched())
            QSKIP("no locale with a decimal comma is installed here");
        shown = formatThreshold(12.5);
    }
    QCOMPARE(shown, QStringLiteral("12.5"));
}

void TestThresholdInput::fieldText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("a whole number has no decimals") << 80.0 << "80";
    QTest::newRow("a fraction keeps its point") << 12.5 << "12.5";
    QTest::newRow("more than six significant digits are rounded") << 123.4567 << "123.457";
    QTest::newRow("a large value takes exponent form") << 1e20 << "1e+20";
    // 0.0001 is 1e-4, the last power of ten written out; one step further the exponent form
    // starts, with two exponent digits.
    QTest::newRow("a small value keeps decimal form down to 1e-4") << 0.0001 << "0.0001";
    QTest::newRow("a smaller value takes exponent form") << 0.00001 << "1e-05";
    QTest::newRow("infinity reads inf") << kInf << "inf";
    QTest::newRow("a negative value keeps its sign") << -3.0 << "-3";
}

void TestThresholdInput::fieldText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatThreshold(value), text);
    // What the field shows reads back as what it shows.
    const std::optional<double> back = readDecimalNumber(formatThreshold(value));
    // Reading takes inf and -3 as well, so refusing such values is not its job: the dialog does
    // that on saving.
    QVERIFY(back);
    // Texts are compared, not numbers, because rounding loses digits: 123.4567 comes back as
    // 123.457, and only the text is the same.
    QCOMPARE(formatThreshold(*back), text);
}

QTEST_APPLESS_MAIN(TestThresholdInput)
#include "tst_thresholdinput.moc"
