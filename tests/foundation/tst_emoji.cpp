// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FontConfigs.h"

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
    FontConfigs configs_;
    QString dejaVu_;
    QString colourEmoji_;
};

void TestEmoji::initTestCase() {
    dejaVu_ = FontConfigs::fontFile(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"));
    colourEmoji_ = FontConfigs::fontFile(QStringLiteral("Noto Color Emoji"), QStringLiteral("Regular"));
    if (dejaVu_.isEmpty() || colourEmoji_.isEmpty())
        QSKIP("needs fc-list, fonts-dejavu-core and fonts-noto-color-emoji (scripts/install-deps.sh)");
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
    QStringList fonts{dejaVu_};
    if (colourEmoji)
        fonts << colourEmoji_;
    QStringList lines;
    QVERIFY2(configs_.run(QStringLiteral(EMOJI_PROBE),
                          {QStringLiteral("⏳ Speicher bald knapp"), QStringLiteral("1,2 GB 🟡"),
                           QStringLiteral("Ende 👩‍💻"), QStringLiteral("✓ bleibt")},
                          fonts, &lines),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines, expected);
}

QTEST_MAIN(TestEmoji)
#include "tst_emoji.moc"
