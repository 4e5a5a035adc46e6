// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Emoji in the windows Halvory draws: left out (with the space after them) where no installed
// font can draw them, kept where one can. Each case is a child process whose fontconfig offers
// only the fonts the case names; texts for the notification server are never changed.
class TestEmoji : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shownAsTheFontsAllow_data();
    void shownAsTheFontsAllow();

private:
    QString fontFile(const QString& family, const QString& style);
    // A fontconfig file that offers `files` and nothing else.
    QString configWith(const QStringList& files);

    // Holds the font folders, their configuration files and caches; all of it is deleted together
    // with the test object.
    QTemporaryDir dir_;
    QString dejaVu_;
    QString colourEmoji_;
    // Numbers the configurations, so that each call of configWith() gets a folder of its own and
    // no font of an earlier case is left in it.
    int configs_ = 0;
};

// Asks fontconfig for the file of one family and style. The result is empty when fc-list is
// missing, does not finish within a minute or finds no match; initTestCase() turns that into a
// skip.
QString TestEmoji::fontFile(const QString& family, const QString& style) {
    QProcess list;
    list.start(QStringLiteral("fc-list"),
               {QStringLiteral(":family=%1:style=%2").arg(family, style), QStringLiteral("file")});
    if (!list.waitForFinished(60'000))
        return {};
    // Several files may match, and the first line is taken. It has the form "/path/DejaVuSans.ttf:
    // ", so the part before the first colon is the path.
    const QString first = QString::fromLocal8Bit(list.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    return first.section(QLatin1Char(':'), 0, 0).trimmed();
}

QString TestEmoji::configWith(const QStringList& files) {
    const QString folder = dir_.filePath(QStringLiteral("fonts%1").arg(++configs_));
    QDir().mkpath(folder);
    // Links, not the font's own folder: fontconfig takes in whole directories, and the neighbours
    // of the wanted file would come along with it.
    for (const QString& file : files)
        QFile::link(file, folder + QLatin1Char('/') + QFileInfo(file).fileName());
    const QString config = folder + QStringLiteral(".conf");
    QFile out(config);
    out.open(QIODevice::WriteOnly);
    // Both "%1" are replaced by the same folder. For "fonts1" the cache is "fonts1.cache", beside
    // the font folder and not inside it, and apart from the user's own cache.
    out.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig><dir>%1</dir><cachedir>%1.cache</cachedir></fontconfig>\n")
                  .arg(folder)
                  .toUtf8());
    return config;
}

void TestEmoji::initTestCase() {
    QVERIFY(dir_.isValid());
    dejaVu_ = fontFile(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"));
    colourEmoji_ = fontFile(QStringLiteral("Noto Color Emoji"), QStringLiteral("Regular"));
    // A skip in initTestCase() skips the whole test, so the cases below can count on both paths
    // being set.
    if (dejaVu_.isEmpty() || colourEmoji_.isEmpty())
        QSKIP("needs fc-list, fonts-dejavu-core and fonts-noto-color-emoji (scripts/install-deps.sh)");
}

void TestEmoji::shownAsTheFontsAllow_data() {
    QTest::addColumn<bool>("colourEmoji");
    QTest::addColumn<QStringList>("expected");
    // An emoji at the end takes the space before it along: "1,2 GB 🟡" becomes "1,2 GB" with
    // nothing trailing. The "✓" stays because DejaVu Sans has a glyph for it, and the "notified"
    // line keeps its emoji because that text goes to the notification server.
    QTest::newRow("with DejaVu alone the emoji are left out, with the space after them")
        << false
        << QStringList{QStringLiteral("text\tSpeicher bald knapp"),
                       QStringLiteral("text\t1,2 GB"),
                       QStringLiteral("text\tEnde"),
                       QStringLiteral("text\t✓ bleibt"),
                       QStringLiteral("notified\t🔴 SSD fast voll!"),
                       QStringLiteral("alert\tSSD fast voll!"),
                       QStringLiteral("thresholds\tGelbe Warnung unter:\tRote Warnung unter:")};
    QTest::newRow("with Noto Color Emoji beside it the emoji stay")
        << true
        << QStringList{QStringLiteral("text\t⏳ Speicher bald knapp"),
                       QStringLiteral("text\t1,2 GB 🟡"),
                       QStringLiteral("text\tEnde 👩‍💻"),
                       QStringLiteral("text\t✓ bleibt"),
                       QStringLiteral("notified\t🔴 SSD fast voll!"),
                       QStringLiteral("alert\t🔴 SSD fast voll!"),
                       QStringLiteral("thresholds\t🟡 Gelbe Warnung unter:\t🔴 Rote Warnung unter:")};
}

void TestEmoji::shownAsTheFontsAllow() {
    QFETCH(bool, colourEmoji);
    QFETCH(QStringList, expected);
    QStringList fonts{dejaVu_};
    if (colourEmoji)
        fonts << colourEmoji_;

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Has to be in the environment before the child starts, since fontconfig reads it when it is
    // first used in a process. This is why fonts cannot be exchanged within one process.
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), configWith(fonts));
    probe.setProcessEnvironment(environment);
    // The four arguments come back as the four "text" lines, in this order. The probe adds the
    // lines "notified", "alert" and "thresholds" by itself.
    probe.start(QStringLiteral(EMOJI_PROBE), {QStringLiteral("⏳ Speicher bald knapp"), QStringLiteral("1,2 GB 🟡"),
                                              QStringLiteral("Ende 👩‍💻"), QStringLiteral("✓ bleibt")});
    QVERIFY(probe.waitForFinished(120'000));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
    // The output ends with a newline, which would leave an empty last entry; skipping empty parts
    // keeps the list equal in length to the expected one.
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, expected);
}

QTEST_MAIN(TestEmoji)
#include "tst_emoji.moc"
