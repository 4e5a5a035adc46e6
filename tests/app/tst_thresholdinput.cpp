// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecimalNumber.h"
#include "ThresholdInput.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

// Checks how a threshold typed as text becomes a number, how a yellow and red pair is accepted or
// refused, and how a number turns back into field text. Qt Test calls a function ending in _data
// once, then runs the function it is named after for each row, which QFETCH reads by column name.
// Reading is more lenient than validation: "-5" and "inf" count as numbers here, and
// thresholdsValid refuses such values afterwards. The round trip in fieldText ties reading and
// formatting together, so a change to one can break rows meant for the other.
class TestThresholdInput : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void hugeInput_data();
    void hugeInput();
    void parseIgnoresTheUsersNumberLocale();
    void validation_data();
    void validation();
    void fieldText_data();
    void fieldText();
};

namespace {
// NaN compares unequal even to itself, so a row that expects it has to be tested with std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

void TestThresholdInput::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("a decimal comma is read as a point") << "12,5" << true << 12.5;
    QTest::newRow("a decimal point is read as it is") << "12.5" << true << 12.5;
    QTest::newRow("blanks around a number are ignored") << " 40 " << true << 40.0;
    QTest::newRow("tabs around a number are ignored") << "\t40\t" << true << 40.0;
    QTest::newRow("no-break and em spaces around a number are ignored")
        << QStringLiteral("\u00a040\u2003") << true << 40.0;
    QTest::newRow("an exponent is accepted") << "1e2" << true << 100.0;
    QTest::newRow("a comma before the exponent is a decimal point") << "1,5e1" << true << 15.0;
    QTest::newRow("a plus sign is accepted") << "+7.5" << true << 7.5;
    QTest::newRow("a minus sign is read, to be refused later") << "-5" << true << -5.0;
    QTest::newRow("a leading point is enough") << ".5" << true << 0.5;
    QTest::newRow("a trailing point is enough") << "5." << true << 5.0;
    QTest::newRow("a hexadecimal float is read as strtod does") << "0x1p4" << true << 16.0;
    QTest::newRow("zero is a number") << "0" << true << 0.0;
    // With the comma taken as a point this would be "1.000.5", where a number ends before the
    // second point. Text left over after the number makes the whole field invalid.
    QTest::newRow("a thousands point with a decimal comma is no number") << "1.000,5" << false << 0.0;
    QTest::newRow("a unit after the number is no number") << "40 GB" << false << 0.0;
    QTest::newRow("an empty field is no number") << "" << false << 0.0;
    QTest::newRow("blanks alone are no number") << "   " << false << 0.0;
    QTest::newRow("a line break after the number is not trimmed") << "40\n" << false << 0.0;
    QTest::newRow("a line break before the number is not trimmed") << "\n40" << false << 0.0;
    // strtod skips leading white space of its own accord, vertical tabs and line breaks included,
    // so these characters have to be refused before the text gets that far.
    QTest::newRow("a vertical tab before the number is no horizontal space") << "\v40" << false << 0.0;
    QTest::newRow("a line separator is not trimmed") << QStringLiteral("40\u2028") << false << 0.0;
    QTest::newRow("a control character inside is no number") << QStringLiteral("4\u00010") << false << 0.0;
    // A C string ends at its first NUL, so a reader that passed this text on without checking it
    // would see just "4" and accept it.
    QTest::newRow("a NUL inside is no number")
        << QString(QStringLiteral("4") + QChar(0) + QStringLiteral("0")) << false << 0.0;
    QTest::newRow("a NUL alone is no number") << QString(QChar(0)) << false << 0.0;
    QTest::newRow("two decimal separators are no number") << "12,5,3" << false << 0.0;
    QTest::newRow("an exponent without digits is no number") << "1e" << false << 0.0;
    QTest::newRow("Arabic-Indic digits are no number") << QStringLiteral("\u0664\u0660") << false << 0.0;
    QTest::newRow("a word is no number") << "vierzig" << false << 0.0;
    QTest::newRow("inf is infinity") << "inf" << true << kInf;
    QTest::newRow("INFINITY is infinity") << "INFINITY" << true << kInf;
    QTest::newRow("minus inf is minus infinity") << "-inf" << true << -kInf;
    QTest::newRow("1e400 overflows to infinity as strtod gives it") << "1e400" << true << kInf;
    // The smallest positive double is about 4.9e-324. strtod reports a range error here, but the
    // row takes its result, zero, as a valid number.
    QTest::newRow("1e-400 underflows to zero as strtod gives it") << "1e-400" << true << 0.0;
    QTest::newRow("nan is NaN") << "nan" << true << kNaN;
    QTest::newRow("nan with a payload is NaN") << "nan(123)" << true << kNaN;
}

void TestThresholdInput::parse() {
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    const std::optional<double> parsed = readDecimalNumber(text);
    QCOMPARE(parsed.has_value(), isNumber);
    // The value column is a mere filler in these rows, and dereferencing an empty optional would
    // be undefined behaviour.
    if (!isNumber)
        return;
    if (std::isnan(value))
        QVERIFY(std::isnan(*parsed));
    else
        QCOMPARE(*parsed, value);
}

void TestThresholdInput::hugeInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("ten thousand digits overflow to infinity") << QString(10000, QLatin1Char('9')) << true << kInf;
    // The 9997 zeros put the 1 at the 9998th decimal place. That is 1e-9998, far below the
    // smallest double, so zero is expected.
    QTest::newRow("ten thousand decimals read as a tiny number")
        << (QStringLiteral("0,") + QString(9997, QLatin1Char('0')) + QStringLiteral("1")) << true << 0.0;
    QTest::newRow("ten thousand digits with one letter at the end are no number")
        << (QString(9999, QLatin1Char('1')) + QStringLiteral("x")) << false << 0.0;
    QTest::newRow("ten thousand blanks around a number are ignored")
        << (QString(5000, QLatin1Char(' ')) + QStringLiteral("40") + QString(5000, QLatin1Char('\t'))) << true << 40.0;
    QTest::newRow("ten thousand control characters are no number") << QString(10000, QChar(0x7)) << false << 0.0;
}

void TestThresholdInput::hugeInput() {
    // QFETCH looks up the row now running, whichever function calls it. This works as long as
    // hugeInput_data declares the same three columns as parse_data.
    parse();
}

void TestThresholdInput::parseIgnoresTheUsersNumberLocale() {
    // The same locale can be installed under either spelling of its encoding, so both are tried
    // for each language.
    const char* const wanted[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // A null name only asks for the current locale. The returned text may be overwritten by a
    // later setlocale call, which is why it is copied into a string before the loop.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    bool switched = false;
    // A refused name returns null and leaves the locale as it was, so the loop can go on to the
    // next one.
    for (const char* name : wanted)
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    if (!switched)
        QSKIP("no locale with a decimal comma is installed here");
    // In a comma locale plain strtod would stop at the point and read 12, and printf would write
    // "12,5". Both results are taken while that locale is active.
    const std::optional<double> point = readDecimalNumber(QStringLiteral("12.5"));
    const QString shown = formatThreshold(12.5);
    // The locale belongs to the whole process. It is restored before the comparisons because a
    // failing QCOMPARE returns at once and would leave the comma locale to the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QCOMPARE(point, std::optional<double>(12.5));
    QCOMPARE(shown, QStringLiteral("12.5"));
}

// Together the rows ask for 0 < red < yellow <= 1e6, with both values finite.
void TestThresholdInput::validation_data() {
    QTest::addColumn<double>("yellow");
    QTest::addColumn<double>("red");
    QTest::addColumn<bool>("valid");

    QTest::newRow("the defaults are valid") << 80.0 << 50.0 << true;
    QTest::newRow("fractions are valid") << 12.5 << 0.5 << true;
    QTest::newRow("yellow equal to red is refused") << 50.0 << 50.0 << false;
    QTest::newRow("yellow below red is refused") << 40.0 << 50.0 << false;
    QTest::newRow("red zero is refused") << 80.0 << 0.0 << false;
    QTest::newRow("a negative red is refused") << 80.0 << -1.0 << false;
    // Here yellow is above red, since 0 > -1, so a check of the order alone would accept the pair.
    QTest::newRow("both not positive is refused") << 0.0 << -1.0 << false;
    // Any ordering comparison with NaN is false. A check that looks for bad cases, such as yellow
    // <= red, would therefore let NaN through.
    QTest::newRow("NaN as yellow is refused") << kNaN << 50.0 << false;
    QTest::newRow("NaN as red is refused") << 80.0 << kNaN << false;
    QTest::newRow("an infinite yellow is refused") << kInf << 50.0 << false;
    QTest::newRow("infinite yellow and red are refused") << kInf << kInf << false;
    QTest::newRow("tiny positive values are valid") << 1e-300 << 1e-301 << true;
    QTest::newRow("a million GB as yellow is valid") << 1e6 << 1.0 << true;
    QTest::newRow("a yellow above a million GB is refused") << 1e308 << 1.0 << false;
    QTest::newRow("a yellow a hair above a million GB is refused") << 1000000.0001 << 1.0 << false;
}

void TestThresholdInput::validation() {
    QFETCH(double, yellow);
    QFETCH(double, red);
    QFETCH(bool, valid);
    QCOMPARE(thresholdsValid(yellow, red), valid);
}

// The texts follow printf's %g: six significant digits, no trailing zeros, and exponent form for
// exponents below -4 or from 6 up. So 0.0001 stays decimal while 0.00001 becomes "1e-05".
void TestThresholdInput::fieldText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("a whole number has no decimals") << 80.0 << "80";
    QTest::newRow("a fraction keeps its point") << 12.5 << "12.5";
    QTest::newRow("more than six significant digits are rounded") << 123.4567 << "123.457";
    QTest::newRow("a large value takes exponent form") << 1e20 << "1e+20";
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
    QVERIFY(back);
    // Texts are compared, not numbers, because formatting rounds: 123.4567 shows as "123.457" and
    // reads back as 123.457, a different number with the same text. The "1e+20" and "inf" rows
    // also need the reader to accept those forms.
    QCOMPARE(formatThreshold(*back), text);
}

QTEST_APPLESS_MAIN(TestThresholdInput)
#include "tst_thresholdinput.moc"
