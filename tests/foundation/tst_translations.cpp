// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

// The string table must hold a finished English text for every text the code shows, with the
// same placeholders. lupdate, run over the sources into a copy of the table, tells what is used.
class TestTranslations : public QObject {
    Q_OBJECT

    struct Entry {
        // The id is the shown text itself, which is why its placeholders can be compared with
        // those of the translation.
        QString id;
        QString translation;
        bool unfinished = false;
    };

    // Streams through the table: each message element opens an entry, and the translation element
    // after it fills the last one opened. A file that cannot be opened gives an empty list, and a
    // parse error ends the loop with the entries read so far.
    static QList<Entry> read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<Entry> entries;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
                entries.append({xml.attributes().value(QLatin1String("id")).toString(), {}, false});
            } else if (xml.isStartElement() && xml.name() == QLatin1String("translation") && !entries.isEmpty()) {
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                // A finished translation carries no type attribute, so any value, such as
                // "unfinished", counts against the entry.
                entries.last().unfinished = !type.isEmpty();
                // Child elements are included because the reader would otherwise raise an error at
                // the first one inside the translation.
                entries.last().translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        }
        return entries;
    }

    // The kinds of the placeholders, in argument order ("%2$@ %1$d" → d, @).
    static QStringList placeholders(const QString& text) {
        // Group 1 is the optional position, group 2 the kind; up to two l are skipped, so %d, %ld
        // and %lld are the same kind.
        static const QRegularExpression pattern(QStringLiteral("%(?:(\\d+)\\$)?l{0,2}([@d])"));
        QList<std::pair<int, QString>> found;
        int next = 1;
        // Doubled percents go first, or the second sign of "%%d" would be read as the start of a
        // %d placeholder.
        for (const auto& match : pattern.globalMatch(QString(text).remove(QStringLiteral("%%")))) {
            // Only placeholders without a position advance the counter: "%@ %d" gives positions 1
            // and 2.
            const int position = match.captured(1).isEmpty() ? next++ : match.captured(1).toInt();
            found.append({position, match.captured(2)});
        }
        // Sorting by position lets a translation reorder its words: "%2$@ %1$d" and "%d %@" both
        // become 1d, 2@.
        std::sort(found.begin(), found.end());
        QStringList kinds;
        for (const auto& [position, kind] : found)
            kinds += QString::number(position) + kind;
        return kinds;
    }

private slots:
    void everyShownTextHasAnEnglishTranslation() {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("check.ts"));
        QVERIFY(QFile::copy(QStringLiteral(HALVORY_SOURCE_DIR "/resources/halvory_en.ts"), copy));
        // The copy takes over the permissions of the source, and lupdate could not update a
        // read-only file.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        const QList<Entry> before = read(copy);

        QProcess lupdate;
        lupdate.setWorkingDirectory(QStringLiteral(HALVORY_SOURCE_DIR));
        // The alias makes lupdate treat L("...") as a text id. Dropping obsolete entries leaves
        // only texts the code uses, so the loop below does not complain about unused ones. The
        // folder names are relative to the working directory set above.
        lupdate.start(QStringLiteral(HALVORY_LUPDATE),
                      {QStringLiteral("-tr-function-alias"), QStringLiteral("QT_TRID_NOOP+=L"),
                       QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
                       QStringLiteral("app"), QStringLiteral("foundation"), QStringLiteral("cleanup"),
                       QStringLiteral("-ts"), copy});
        QVERIFY(lupdate.waitForFinished(120000));
        QCOMPARE(lupdate.exitCode(), 0);
        QProcess escape; // the same repair the update_translations target makes
        // cmake needs the definition of TS before -P for the script to see it.
        escape.start(QStringLiteral(HALVORY_CMAKE), {QStringLiteral("-DTS=") + copy, QStringLiteral("-P"),
                                                     QStringLiteral(HALVORY_SOURCE_DIR "/resources/escape-ids.cmake")});
        QVERIFY(escape.waitForFinished(60000));
        QCOMPARE(escape.exitCode(), 0);

        const QList<Entry> used = read(copy);
        // Without this check, a run that recognised no texts would pass, since the loop below
        // would have nothing to reject.
        QVERIFY2(used.size() > 20,
                 qPrintable(QStringLiteral("lupdate found only %1 texts: is the L alias still right? %2")
                                .arg(used.size())
                                .arg(QString::fromLocal8Bit(lupdate.readAll()))));
        // Ids are collected first, so one failing run names every text that needs work.
        QStringList missing, mismatched;
        for (const Entry& entry : used) {
            if (entry.unfinished || entry.translation.trimmed().isEmpty())
                missing += entry.id;
            else if (placeholders(entry.id) != placeholders(entry.translation))
                mismatched += entry.id;
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("no English text for: ") + missing.join(QStringLiteral(" | "))));
        QVERIFY2(mismatched.isEmpty(),
                 qPrintable(QStringLiteral("placeholders differ for: ") + mismatched.join(QStringLiteral(" | "))));
        QVERIFY(before.size() >= used.size());
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
