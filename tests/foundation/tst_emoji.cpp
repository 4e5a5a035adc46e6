// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmojiFonts.h"

#include <QtTest>

// Emoji in the texts our widgets show: left out (with the space after them) where no installed
// font can draw them, kept where one can. Each case is a child process whose fontconfig offers
// only the fonts the case names. Where the windows use it: tests/app/tst_emojiwindows.
class TestEmoji : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shownAsTheFontsAllow_data();
    void shownAsTheFontsAllow();

private:
    EmojiFonts fonts_;
};

void TestEmoji::initTestCase() {
    if (!fonts_.find())
        QSKIP(EmojiFonts::kMissing);
}

void TestEmoji::shownAsTheFontsAllow_data() {
    QTest::addColumn<bool>("colourEmoji");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("with DejaVu alone the emoji are left out, with the space after them")
        << false
        << QStringList{QStringLiteral("Speicher bald knapp"), QStringLiteral("1,2 GB"), QStringLiteral("Ende"),
                       QStringLiteral("✓ bleibt")};
    QTest::newRow("with Noto Color Emoji beside it the emoji stay")
        << true
        << QStringList{QStringLiteral("⏳ Speicher bald knapp"), QStringLiteral("1,2 GB 🟡"),
                       QStringLiteral("Ende 👩‍💻"), QStringLiteral("✓ bleibt")};
}

void TestEmoji::shownAsTheFontsAllow() {
    QFETCH(bool, colourEmoji);
    QFETCH(QStringList, expected);
    QStringList lines;
    QVERIFY2(fonts_.run(QStringLiteral(EMOJI_PROBE),
                        {QStringLiteral("⏳ Speicher bald knapp"), QStringLiteral("1,2 GB 🟡"),
                         QStringLiteral("Ende 👩‍💻"), QStringLiteral("✓ bleibt")},
                        colourEmoji, &lines),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines, expected);
}

QTEST_MAIN(TestEmoji)
#include "tst_emoji.moc"
