// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmojiFonts.h"

#include <QtTest>

// Emoji in the windows Halvory draws, under font configurations of the test's own (each case a
// child process): left out of the alert and the threshold dialog where no font can draw them,
// never changed in the texts for the notification server. The helper itself: tests/foundation/tst_emoji.
class TestEmojiWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shownAsTheFontsAllow_data();
    void shownAsTheFontsAllow();

private:
    EmojiFonts fonts_;
};

void TestEmojiWindows::initTestCase() {
    if (!fonts_.find())
        QSKIP(EmojiFonts::kMissing);
}

void TestEmojiWindows::shownAsTheFontsAllow_data() {
    QTest::addColumn<bool>("colourEmoji");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("with DejaVu alone the windows leave the emoji out, the notification keeps them")
        << false
        << QStringList{QStringLiteral("notified\t🔴 SSD fast voll!"), QStringLiteral("alert\tSSD fast voll!"),
                       QStringLiteral("thresholds\tGelbe Warnung unter:\tRote Warnung unter:")};
    QTest::newRow("with Noto Color Emoji beside it the emoji stay")
        << true
        << QStringList{QStringLiteral("notified\t🔴 SSD fast voll!"), QStringLiteral("alert\t🔴 SSD fast voll!"),
                       QStringLiteral("thresholds\t🟡 Gelbe Warnung unter:\t🔴 Rote Warnung unter:")};
}

void TestEmojiWindows::shownAsTheFontsAllow() {
    QFETCH(bool, colourEmoji);
    QFETCH(QStringList, expected);
    QStringList lines;
    QVERIFY2(fonts_.run(QStringLiteral(EMOJI_WINDOWS_PROBE), {}, colourEmoji, &lines),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines, expected);
}

QTEST_MAIN(TestEmojiWindows)
#include "tst_emojiwindows.moc"
