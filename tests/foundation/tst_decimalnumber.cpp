// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecimalCommaLocale.h"
#include "DecimalNumber.h"

#include <QTest>

#include <cmath>
#include <limits>

// Numbers as people write them, in a threshold field or the preference file.
class TestDecimalNumber : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void hugeInput_data();
    void hugeInput();
    void parseIgnoresTheUsersNumberLocale();
};

namespace {
// NaN is unequal to itself, so parse() tests for it with isnan instead of comparing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

void TestDecimalNumber::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    // Rows that are no number carry 0.0 only to fill the column; parse() returns before it looks
    // at it.
    QTest::addColumn<double>("value");

    QTest::newRow("a decimal comma is read as a point") << "12,5" << true << 12.5;
    QTest::newRow("a decimal point is read as it is") << "12.5" << true << 12.5;
    QTest::newRow("blanks around a number are ignored") << " 40 " << true << 40.0;
    QTest::newRow("tabs around a number are ignored") << "\t40\t" << true << 40.0;
    QTest::newRow("no-break and em spaces around a number are ignored")
        << QStringLiteral("\u00a040\u2003") << true << 40.0;
    QTest::newRow("an exponent is accepted") << "1e2" << true << 100.0;
    // With the comma as a point this is 1.5e1, so 15.
    QTest::newRow("a comma before the exponent is a decimal point") << "1,5e1" << true << 15.0;
    QTest::newRow("a plus sign is accepted") << "+7.5" << true << 7.5;
    QTest::newRow("a minus sign is read, to be refused later") << "-5" << true << -5.0;
    QTest::newRow("a leading point is enough") << ".5" << true << 0.5;
    QTest::newRow("a trailing point is enough") << "5." << true << 5.0;
    // The p exponent is a power of two: 1 times 2 to the 4th is 16.
    QTest::newRow("a hexadecimal float is read as strtod does") << "0x1p4" << true << 16.0;
    QTest::newRow("zero is a number") << "0" << true << 0.0;
    // Reading the comma as a point would leave two points in the text.
    QTest::newRow("a thousands point with a decimal comma is no number") << "1.000,5" << false << 0.0;
    QTest::newRow("a unit after the number is no number") << "40 GB" << false << 0.0;
    QTest::newRow("an empty field is no number") << "" << false << 0.0;
    QTest::newRow("blanks alone are no number") << "   " << false << 0.0;
    QTest::newRow("a line break after the number is not trimmed") << "40\n" << false << 0.0;
    // strtod skips leading white space by itself, line breaks and vertical tabs included. This row
    // and the vertical tab row fail if such text reaches it unchecked.
    QTest::newRow("a line break before the number is not trimmed") << "\n40" << false << 0.0;
    QTest::newRow("a vertical tab before the number is no horizontal space") << "\v40" << false << 0.0;
    QTest::newRow("a line separator is not trimmed") << QStringLiteral("40\u2028") << false << 0.0;
    QTest::newRow("a control character inside is no number") << QStringLiteral("4\u00010") << false << 0.0;
    // Joined from pieces because a plain C string would end at the NUL. A parser that stops there
    // would read 4 and accept it.
    QTest::newRow("a NUL inside is no number")
        << QString(QStringLiteral("4") + QChar(0) + QStringLiteral("0")) << false << 0.0;
    QTest::newRow("a NUL alone is no number") << QString(QChar(0)) << false << 0.0;
    QTest::newRow("two decimal separators are no number") << "12,5,3" << false << 0.0;
    QTest::newRow("an exponent without digits is no number") << "1e" << false << 0.0;
    // These are the digits 4 and 0 in another script. Unicode counts them as decimal digits, so a
    // check with QChar::isDigit would let them through.
    QTest::newRow("Arabic-Indic digits are no number") << QStringLiteral("\u0664\u0660") << false << 0.0;
    QTest::newRow("a word is no number") << "vierzig" << false << 0.0;
    QTest::newRow("inf is infinity") << "inf" << true << kInf;
    QTest::newRow("INFINITY is infinity") << "INFINITY" << true << kInf;
    QTest::newRow("minus inf is minus infinity") << "-inf" << true << -kInf;
    // The largest double is about 1.8e308. Out of range still counts as a number here, so a caller
    // has to deal with infinity itself.
    QTest::newRow("1e400 overflows to infinity as strtod gives it") << "1e400" << true << kInf;
    QTest::newRow("1e-400 underflows to zero as strtod gives it") << "1e-400" << true << 0.0;
    QTest::newRow("nan is NaN") << "nan" << true << kNaN;
    QTest::newRow("nan with a payload is NaN") << "nan(123)" << true << kNaN;
}

void TestDecimalNumber::parse() {
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    const std::optional<double> parsed = readDecimalNumber(text);
    QCOMPARE(parsed.has_value(), isNumber);
    // Reading an empty optional is undefined, so rows without a number must stop here.
    if (!isNumber)
        return;
    // QCOMPARE allows doubles a tiny relative difference. For an expected 0.0 that leaves no room,
    // so the underflow rows need exactly zero.
    if (std::isnan(value))
        QVERIFY(std::isnan(*parsed));
    else
        QCOMPARE(*parsed, value);
}

void TestDecimalNumber::hugeInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("ten thousand digits overflow to infinity") << QString(10000, QLatin1Char('9')) << true << kInf;
    // 2 + 9997 + 1 makes 10000 characters. The value is 1e-9998, far below the smallest double,
    // and so reads as zero.
    QTest::newRow("ten thousand decimals read as a tiny number")
        << (QStringLiteral("0,") + QString(9997, QLatin1Char('0')) + QStringLiteral("1")) << true << 0.0;
    QTest::newRow("ten thousand digits with one letter at the end are no number")
        << (QString(9999, QLatin1Char('1')) + QStringLiteral("x")) << false << 0.0;
    QTest::newRow("ten thousand blanks around a number are ignored")
        << (QString(5000, QLatin1Char(' ')) + QStringLiteral("40") + QString(5000, QLatin1Char('\t'))) << true << 40.0;
    QTest::newRow("ten thousand control characters are no number") << QString(10000, QChar(0x7)) << false << 0.0;
}

void TestDecimalNumber::hugeInput() {
    // QFETCH reads the row of the test function now running, so parse() gets the rows of
    // hugeInput_data. Both tables must keep the same column names and types.
    parse();
}

void TestDecimalNumber::parseIgnoresTheUsersNumberLocale() {
    std::optional<double> point;
    {
        const DecimalCommaLocale comma;
        // Without a switched locale the check would pass and prove nothing, so it is skipped.
        if (!comma.switched())
            QSKIP("no locale with a decimal comma is installed here");
        // strtod follows the process locale: where the comma is the decimal sign, it would stop at
        // the point and read 12.
        point = readDecimalNumber(QStringLiteral("12.5"));
    }
    // Compared as optionals, so an empty result fails as well as a wrong value.
    QCOMPARE(point, std::optional<double>(12.5));
}

QTEST_APPLESS_MAIN(TestDecimalNumber)
#include "tst_decimalnumber.moc"
