// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "History.h"
#include "SmallFileSystem.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// Builds free-space histories as rows and as text, puts them into temporary folders or small
// mounted file systems, and compares what parsing, compaction, loading and appending make of them.
// To learn what really reached the disk, the tests read the raw bytes or open a second History on
// the same path. Times are seconds counted from one constant, not taken from the clock, and are
// handed in as the current time where the code needs one. The declarations here let these types
// travel through QTest data columns.
Q_DECLARE_METATYPE(SmallFileSystem::Kind)
Q_DECLARE_METATYPE(std::vector<HistoryRow>)

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Lies 800 seconds past a full hour and 80,000 seconds into a UTC day, so a series that starts
// here begins in the middle of an hour and a day bucket.
constexpr std::int64_t kStart = 1'700'000'000;
constexpr std::int64_t kTotal = 500'000'000'000;

// The total is the same in each row made here, so a free value must stay between 0 and 500 GB if
// the row is to survive a trip through parseHistory.
HistoryRow row(std::int64_t time, std::int64_t freeBytes, bool cleanup = false) {
    return HistoryRow{time, freeBytes, kTotal, cleanup};
}

// A check every `step` seconds over `span` seconds up to `end`, free space falling 1 GB a day.
std::vector<HistoryRow> checks(std::int64_t end, std::int64_t span, std::int64_t step) {
    std::vector<HistoryRow> rows;
    // Both ends are included: 5 days at 300 seconds give 1441 rows, not 1440. The product is taken
    // before the division, as 1 GB divided by the seconds of a day first would lose its remainder
    // at each step. Spans above 400 days take free space below zero, which suits rows kept in
    // memory but not text that is to be parsed.
    for (std::int64_t t = end - span; t <= end; t += step)
        rows.push_back(row(t, 400'000'000'000 - (t - (end - span)) * 1'000'000'000 / kDay));
    return rows;
}

// The same for years: free space goes up and down within the volume, never below zero.
std::vector<HistoryRow> yearsOfChecks(std::int64_t end, std::int64_t span, std::int64_t step) {
    std::vector<HistoryRow> rows;
    rows.reserve(static_cast<std::size_t>(span / step + 1));
    for (std::int64_t t = end - span; t <= end; t += step)
        rows.push_back(row(t, 300'000'000'000 + (t / step) % 997 * 100'000'000));
    return rows;
}

QByteArray textOf(const std::vector<HistoryRow>& rows) {
    QByteArray text = historyHeader();
    for (const HistoryRow& r : rows)
        text += historyLine(r);
    return text;
}

// The QTest macros return from this helper alone: a failure is recorded, but the calling test runs
// on. The file is closed when the helper returns, so callers can read the bytes back at once.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

} // namespace

// The free-space history: its file as other tools write it, its bounds, and a full disk.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void rowsAreReadAsWritten_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::vector<HistoryRow>>("expected");
        const std::int64_t t = kStart;
        QTest::newRow("our own file: a header and rows, one after a cleanup")
            << QByteArray("time,free_bytes,total_bytes,event\n1700000000,5,10,\n1700000300,7,10,cleanup\n")
            << std::vector<HistoryRow>{{t, 5, 10, false}, {t + 300, 7, 10, true}};
        QTest::newRow("a hand-written file: no header, spaces, Windows line ends, no last newline")
            << QByteArray("1700000000, 5 ,10,\r\n 1700000300,7,10, cleanup\r\n1700000600,8,10,")
            << std::vector<HistoryRow>{{t, 5, 10, false}, {t + 300, 7, 10, true}, {t + 600, 8, 10, false}};
        // The bad rows carry times of their own, so one that slips through can be told by its time
        // in the comparison.
        QTest::newRow("malformed rows are skipped, the good ones around them stay")
            << QByteArray("time,free_bytes,total_bytes,event\n"
                          "1700000000,5,10,\n"
                          "1700000060,5,10\n"                     // three fields
                          "1700000120,5,10,,\n"                   // five fields
                          "1700000180,5.5,10,\n"                  // not a whole number
                          "1700000240,11,10,\n"                   // more free than total
                          "1700000300,-1,10,\n"                   // negative
                          "0,5,10,\n"                             // no time
                          "1700000360,5,0,\n"                     // no total
                          "1700000420,5,10,deleted\n"             // an event we do not write
                          "17000004x0,5,10,\n"                    // garbage in a number
                          "1700000480,99999999999999999999,10,\n" // beyond 64 bits
                          "\n"
                          "1700000540,6,10,\n")
            << std::vector<HistoryRow>{{t, 5, 10, false}, {t + 540, 6, 10, false}};
        // Two rows share the time 1700000600, with 5 and then 3 bytes free. They must come out in
        // that order, which a sort that is not stable would not promise.
        QTest::newRow("a clock set back: the rows are put in time order, equal times in file order")
            << QByteArray("1700000600,5,10,\n1700000900,4,10,\n1700000300,9,10,\n1700000600,3,10,\n")
            << std::vector<HistoryRow>{
                   {t + 300, 9, 10, false}, {t + 600, 5, 10, false}, {t + 600, 3, 10, false}, {t + 900, 4, 10, false}};
        QTest::newRow("an empty file") << QByteArray("") << std::vector<HistoryRow>{};
    }
    void rowsAreReadAsWritten() {
        QFETCH(QByteArray, text);
        QFETCH(std::vector<HistoryRow>, expected);
        QCOMPARE(parseHistory(text), expected);
    }

    void theFileLivesInTheStateFolder_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("an absolute XDG_STATE_HOME")
            << QByteArray("/var/tmp/state") << "/var/tmp/state/halvory/history.csv";
        QTest::newRow("a relative one is ignored") << QByteArray("state") << home + "/.local/state/halvory/history.csv";
        // A null array stands for a variable that is not set, which differs from one set to an
        // empty text. The test tells them apart with isNull().
        QTest::newRow("none set") << QByteArray() << home + "/.local/state/halvory/history.csv";
    }
    void theFileLivesInTheStateFolder() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        if (stateHome.isNull())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome);
        const QString path = historyFilePath();
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed variable to the tests that follow.
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(path, expected);
    }

    void compactionKeepsTheRecentPastInFullAndThinsTheRest() {
        const std::int64_t now = kStart + 3 * 365 * kDay;
        // Three years reach through all three ranges (in full, by the hour, by the day) and past
        // the two-year limit. A check every 300 seconds makes 288 rows a day, which the indexes
        // below count in.
        std::vector<HistoryRow> rows = checks(now, 3 * 365 * kDay, 300);
        // The last row has age 0, so this one is 28,799 steps of 300 seconds old: five minutes
        // short of 100 days, well inside the range thinned to one row a day.
        rows[rows.size() - 100 * 288].cleanup = true; // a cleanup 100 days ago
        // 8,634 steps back, half an hour short of 30 days, where one row an hour is kept.
        rows[rows.size() - 30 * 288 + 5].cleanup = true;
        rows.push_back(row(now + kHour, 1)); // written while the clock ran ahead
        const std::vector<HistoryRow> kept = compactHistory(rows, now);

        // The buckets already seen. Dividing a time by the length of a day or an hour gives its
        // bucket, so these are UTC days and hours, not stretches counted back from now.
        QSet<std::int64_t> hours, days;
        int cleanups = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const HistoryRow& r = kept[i];
            const std::int64_t age = now - r.time;
            QVERIFY2(age >= 0, "nothing later than now");
            QVERIFY2(age <= 730 * kDay, "nothing older than two years");
            if (i > 0)
                QVERIFY(kept[i - 1].time <= r.time);
            cleanups += r.cleanup;
            // A row exactly 90 days old belongs to the daily range, and one exactly 48 hours old
            // is still in the range kept in full. Moving either limit in compactHistory means
            // moving it here.
            if (age >= 90 * kDay) {
                QVERIFY2(!days.contains(r.time / kDay), "one row a day beyond 90 days");
                days.insert(r.time / kDay);
            } else if (age > 48 * kHour) {
                QVERIFY2(!hours.contains(r.time / kHour), "one row an hour beyond 48 hours");
                hours.insert(r.time / kHour);
            }
        }
        for (const HistoryRow& r : rows)
            if (r.time >= now - 48 * kHour && r.time <= now)
                QVERIFY2(std::find(kept.begin(), kept.end(), r) != kept.end(), "every row of the last 48 hours");
        // Both cleanup marks must survive although their day and their hour keep a single row:
        // thinning may not drop a mark in favour of a plain neighbour.
        QCOMPARE(cleanups, 2);
        // Guards against thinning too much. From 90 to 730 days there are 640 days, and one is
        // allowed to be missing at the edges; 90 days less 48 hours leave 88 days of 24 hours,
        // 2112 rows.
        QVERIFY(days.size() >= 639 && hours.size() >= 88 * 24);
        QCOMPARE(compactHistory(kept, now), kept); // compacting again changes nothing
    }

    void appendedRowsAreLinesOfTheFile() {
        QTemporaryDir folder;
        // Neither of the two folders exists yet, so the first append has to create them.
        const QString path = folder.filePath(QStringLiteral("state/halvory/history.csv"));
        History history(path);
        // A file that does not exist is no error: loading reports 0 and leaves no rows.
        QCOMPARE(history.load(kStart), 0);
        QVERIFY(history.rows().empty());
        QCOMPARE(history.append(row(kStart, 100)), 0);
        QCOMPARE(history.append(row(kStart + 300, 90, true)), 0);
        QCOMPARE(fileBytes(path), QByteArray("time,free_bytes,total_bytes,event\n"
                                             "1700000000,100,500000000000,\n"
                                             "1700000300,90,500000000000,cleanup\n"));
        // This looks at the folder around the file: other users may not list it.
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & QFile::ReadOther, QFile::Permissions());

        // A second object knows nothing but the file, so equal rows prove that the lines read back
        // as they were appended. The time given is later than both rows, as compaction drops rows
        // from the future.
        History again(path);
        QCOMPARE(again.load(kStart + 600), 0);
        QCOMPARE(again.rows(), history.rows());
    }

    // An append cannot be undone like a whole replacement: it never goes through a link, and
    // never into a file of someone else's (root's file, as nobody would meet it).
    void aRowIsNeverAppendedThroughALinkOrToAnotherUsersFile() {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("elsewhere.txt"));
        writeFile(target, "not a history\n");
        const QString link = folder.filePath(QStringLiteral("history.csv"));
        QVERIFY(QFile::link(target, link));
        History linked(link);
        // Loading through the link succeeds, and the text behind it yields no rows. The refusal
        // comes with the append.
        QCOMPARE(linked.load(kStart), 0);
        QVERIFY(linked.append(row(kStart, 100)) != 0);
        QCOMPARE(fileBytes(target), QByteArray("not a history\n"));

        // Giving a file to another user takes root. For anyone else the test ends here, with the
        // link part checked.
        if (::geteuid() != 0)
            return;
        const QString foreign = folder.filePath(QStringLiteral("foreign.csv"));
        writeFile(foreign, "time,free_bytes,total_bytes,event\n");
        QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
        History other(foreign);
        QCOMPARE(other.load(kStart), 0);
        // Root may write to this file whatever its permissions are, so the refusal has to come
        // from a look at the owner.
        QVERIFY(other.append(row(kStart, 100)) != 0);
        QCOMPARE(fileBytes(foreign), QByteArray("time,free_bytes,total_bytes,event\n"));
    }

    void aLineCutOffIsFinishedBeforeTheNextRow() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        // The last line stops inside its second field and has no line feed. Appended straight
        // after it, the new row would read "1700000300,91700000600,80,500000000000,", which has
        // five fields and would be skipped, losing a good row.
        writeFile(path, "time,free_bytes,total_bytes,event\n1700000000,100,500000000000,\n1700000300,9");
        History history(path);
        QCOMPARE(history.load(kStart + 600), 0);
        // The cut line has two fields instead of four and is skipped as malformed.
        QCOMPARE(history.rows().size(), std::size_t(1));
        QCOMPARE(history.append(row(kStart + 600, 80)), 0);
        History again(path);
        QCOMPARE(again.load(kStart + 600), 0);
        QCOMPARE(again.rows(), (std::vector<HistoryRow>{row(kStart, 100), row(kStart + 600, 80)}));
    }

    void aRowFromAClockSetBackTakesItsPlaceInTime() {
        QTemporaryDir folder;
        History history(folder.filePath(QStringLiteral("history.csv")));
        // No load comes first: appending works on a new object too.
        QCOMPARE(history.append(row(kStart, 100)), 0);
        QCOMPARE(history.append(row(kStart + 600, 90)), 0);
        // Older than the row before it, so it has to be put between the two instead of at the end.
        QCOMPARE(history.append(row(kStart + 300, 95)), 0);
        QCOMPARE(history.rows(),
                 (std::vector<HistoryRow>{row(kStart, 100), row(kStart + 300, 95), row(kStart + 600, 90)}));
    }

    // Ten thousand checks, five minutes apart: the rows in memory and in the file stay bounded
    // and stay the same rows.
    void manyChecksStayBounded() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        History history(path);
        std::size_t most = 0;
        // 10,000 steps of 300 seconds are 34.7 days: long enough for hourly thinning, too short
        // for the daily kind, which begins at 90 days.
        for (std::int64_t i = 0; i < 10'000; ++i) {
            QCOMPARE(history.append(row(kStart + i * 300, 400'000'000'000 - i * 1'000'000)), 0);
            // Taken after each append, because the number of rows climbs until a compaction falls
            // due and then drops. The size at the end alone would miss the peak.
            most = std::max(most, history.rows().size());
        }
        // 48 hours in full, then one an hour over the 33 days before, and a day's slack.
        QVERIFY2(most <= 576 + 33 * 24 + History::kCompactionSlack + 2, qPrintable(QString::number(most)));
        QCOMPARE(parseHistory(fileBytes(path)), history.rows());
    }

    // Readers such as the status command read the file as it is and never write it.
    void readingAloneLeavesTheFileAsItIs() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        const std::int64_t now = kStart + 10 * kDay;
        // 14,401 rows, a history that History::load would compact and write back. readHistory has
        // to hand over each of them.
        const QByteArray text = textOf(checks(now, 10 * kDay, 60));
        writeFile(path, text);
        const QDateTime modified = QFileInfo(path).lastModified();
        std::vector<HistoryRow> rows;
        QCOMPARE(readHistory(path, &rows), 0);
        QCOMPARE(rows, parseHistory(text));
        QCOMPARE(fileBytes(path), text);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        // Hidden files are counted too, so a lock or a temporary file left beside the history
        // would show.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // rows still holds the earlier result here, so a missing file must clear it as well as
        // report 0.
        QCOMPARE(readHistory(folder.filePath(QStringLiteral("none.csv")), &rows), 0);
        QVERIFY(rows.empty());
        QCOMPARE(readHistory(folder.path(), &rows), EINVAL);
    }

    void aLongFileIsCompactedWhenRead() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        const std::int64_t now = kStart + 10 * kDay;
        const std::vector<HistoryRow> rows = checks(now, 10 * kDay, 60);
        writeFile(path, textOf(rows));
        History history(path);
        QCOMPARE(history.load(now), 0);
        // Loading must give just what compactHistory gives for the same rows and time, and the
        // next check shows that the shortened list was written back.
        QCOMPARE(history.rows(), compactHistory(rows, now));
        QCOMPARE(parseHistory(fileBytes(path)), history.rows());
    }

    void aFullDiskLeavesTheFileAsItWas_data() {
        QTest::addColumn<SmallFileSystem::Kind>("kind");
        QTest::addColumn<int>("roomInLastBlock");
        for (const auto& [kind, name] :
             {std::pair{SmallFileSystem::Kind::tmpfs, "tmpfs"}, std::pair{SmallFileSystem::Kind::ext4, "ext4"}}) {
            const QByteArray fs = QByteArray(name) + ": ";
            QTest::newRow(fs + "the file ends on a block boundary, the line gets nothing") << kind << 0;
            QTest::newRow(fs + "the file ends just before one, the line gets a part") << kind << 10;
        }
    }
    void aFullDiskLeavesTheFileAsItWas() {
        QFETCH(SmallFileSystem::Kind, kind);
        QFETCH(int, roomInLastBlock);
        SmallFileSystem disk(kind);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/history.csv");
        // Rows another tool wrote, padded with a note (a malformed row) to the length wanted.
        QByteArray text = textOf(checks(kStart, kDay, 3600));
        const qint64 block = disk.blockSize();
        // Rounds up to the next block boundary and steps back by the room wanted. With blocks of
        // 4096 bytes and the 984 bytes of these 25 rows, a room of 10 gives 4086.
        const qint64 wanted = (text.size() / block + 1) * block - roomInLastBlock;
        // The three bytes taken off are the "# " in front and the line feed behind. The line feed
        // matters: without it the append would first have to finish this line, and the bytes
        // expected below would differ.
        text += "# " + QByteArray(wanted - text.size() - 3, 'x') + '\n';
        QCOMPARE(text.size(), wanted);
        writeFile(path, text);
        History history(path);
        QCOMPARE(history.load(kStart), 0);
        // Filled after the file is written and loaded, so the append is the first step to meet the
        // full disk.
        QVERIFY(disk.fillToSpareBlocks(0));

        // The line is 30 bytes long. With 10 bytes of room a part of it fits before the disk is
        // full, and that part has to be taken back for the next check to hold.
        QCOMPARE(history.append(row(kStart + 300, 1000)), ENOSPC);
        QCOMPARE(fileBytes(path), text);
        QCOMPARE(history.rows().back(), row(kStart + 300, 1000)); // used for this session's forecast

        QVERIFY(disk.releaseBlocks(1));
        QCOMPARE(history.append(row(kStart + 600, 900)), 0);
        // The row that failed is not made up for: it stays in memory, and the file gets the new
        // row alone.
        QCOMPARE(fileBytes(path), text + historyLine(row(kStart + 600, 900)));
    }

    // The compaction that falls due while the disk is full leaves the long file as it was.
    void aCompactionOnAFullDiskKeepsTheFile() {
        SmallFileSystem disk(SmallFileSystem::Kind::tmpfs, 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/history.csv");
        const std::int64_t now = kStart + 5 * kDay;
        const QByteArray text = textOf(checks(now, 5 * kDay, 300));
        writeFile(path, text);
        QVERIFY(disk.fillToSpareBlocks(0));
        History history(path);
        QCOMPARE(history.load(now), 0);
        QCOMPARE(fileBytes(path), text);
        // No temporary left: the filler, the file and its lock alone.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        QVERIFY(QFileInfo(historyLockPath(path)).isFile());
        QVERIFY(history.rows().size() < parseHistory(text).size()); // memory stays bounded all the same
    }

    // Reading through the tiers keeps what the compaction of all rows keeps, for rows out of
    // order, of equal times and marked as cleanups too.
    void readingThroughTheTiersKeepsWhatTheCompactionKeeps() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        const std::int64_t now = kStart + 3 * 365 * kDay;
        std::vector<HistoryRow> rows = yearsOfChecks(now, 3 * 365 * kDay, 1800);
        for (std::size_t i = 0; i < rows.size(); i += 97)
            rows[i].cleanup = true;
        // A clock set back twice, rows of equal times, and rows from a clock that ran ahead.
        std::vector<HistoryRow> written = rows;
        written.insert(written.begin() + 20'000, rows.begin() + 19'000, rows.begin() + 19'100);
        written.insert(written.end() - 30, rows.end() - 200, rows.end() - 100);
        written.push_back(row(now + kHour, 7));
        writeFile(path, textOf(written));

        std::vector<HistoryRow> tiered;
        std::size_t rowsRead = 0;
        QCOMPARE(readHistory(path, now, &tiered, false, &rowsRead), 0);
        QCOMPARE(rowsRead, written.size());
        QCOMPARE(tiered, compactHistory(parseHistory(textOf(written)), now));
        QCOMPARE(readHistory(path, now, &tiered), 0);
        QCOMPARE(tiered.back(), row(now + kHour, 7)); // kept for a clock that runs behind
    }

    // Two years of a check a minute, about 40 MB: read whole, every tier keeps its rows, the old
    // daily ones included, in memory and in the compacted file.
    void aLongHistoryKeepsTheRowsOfEveryTier() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        const std::int64_t now = kStart + 730 * kDay;
        const std::vector<HistoryRow> rows = yearsOfChecks(now, 730 * kDay - 60, 60);
        const QByteArray text = textOf(rows);
        QVERIFY(text.size() > 32 * 1024 * 1024);
        writeFile(path, text);

        History history(path);
        QCOMPARE(history.load(now), 0);
        const std::vector<HistoryRow> expected = compactHistory(rows, now);
        QCOMPARE(history.rows(), expected);
        QCOMPARE(parseHistory(fileBytes(path)), expected);
        QSet<std::int64_t> days;
        for (const HistoryRow& r : expected)
            if (now - r.time >= 90 * kDay)
                days.insert(r.time / kDay);
        QVERIFY2(days.size() >= 639, qPrintable(QString::number(days.size())));
        QCOMPARE(expected.front().time / kDay, (now - 730 * kDay + 60) / kDay);
    }

    // Another tool appends rows while Halvory runs (through the lock, as it should): the next
    // compaction reads the file again under the lock and keeps them.
    void rowsAnotherToolAppendedBeforeTheCompactionStay() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        const std::int64_t start = kStart + 4 * kDay;
        writeFile(path, textOf(checks(start, 4 * kDay, 300)));
        History history(path);
        QCOMPARE(history.load(start), 0); // compacted at once: four days of rows are too many

        QByteArray theirs;
        for (int i = 1; i <= 5; ++i)
            theirs += historyLine(row(start + i * 1000 + 7, 1000 + i));
        QProcess tool;
        tool.start(QStringLiteral("flock"),
                   {historyLockPath(path), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("printf '%s' \"$0\" >> \"$1\""), QString::fromLatin1(theirs), path});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);

        const QDateTime before = QFileInfo(path).lastModified();
        std::int64_t t = start;
        for (std::size_t i = 0; i < History::kCompactionSlack + 5; ++i)
            QCOMPARE(history.append(row(t += 300, 900)), 0);
        QVERIFY(QFileInfo(path).lastModified() != before);
        const std::vector<HistoryRow> onDisk = parseHistory(fileBytes(path));
        QVERIFY2(onDisk.size() < 3 * 288, "the file was compacted");
        for (const HistoryRow& r : parseHistory(theirs)) {
            QVERIFY2(std::find(onDisk.begin(), onDisk.end(), r) != onDisk.end(), "a row of the other tool was lost");
            QVERIFY(std::find(history.rows().begin(), history.rows().end(), r) != history.rows().end());
        }
    }

    // While another tool holds the lock, the file is neither compacted nor appended to; the row
    // that waited is written with the compaction once the lock is free.
    void aToolHoldingTheLockIsWaitedFor() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history.csv"));
        const std::int64_t start = kStart + 4 * kDay;
        const QByteArray text = textOf(checks(start, 4 * kDay, 300));
        writeFile(path, text);
        QProcess tool;
        // -o: the lock stays with flock itself, and goes when it is killed.
        tool.start(QStringLiteral("flock"), {QStringLiteral("-o"), historyLockPath(path), QStringLiteral("sh"),
                                             QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 30")});
        QVERIFY(tool.waitForReadyRead(10000));

        History history(path);
        QCOMPARE(history.load(start), 0);
        QCOMPARE(fileBytes(path), text);
        QCOMPARE(history.append(row(start + 300, 800)), EWOULDBLOCK);
        QCOMPARE(fileBytes(path), text);

        tool.kill();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(history.append(row(start + 600, 700)), 0);
        const std::vector<HistoryRow> onDisk = parseHistory(fileBytes(path));
        QVERIFY2(onDisk.size() < 3 * 288, "the file was compacted");
        QCOMPARE(std::vector<HistoryRow>(onDisk.end() - 2, onDisk.end()),
                 (std::vector<HistoryRow>{row(start + 300, 800), row(start + 600, 700)}));
        QCOMPARE(history.rows(), onDisk);
    }

    // A state folder linked into a folder of another user's: nothing is made there.
    void aFolderOfAnotherUserTakesNoHistory() {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir folder;
        const QString foreign = folder.filePath(QStringLiteral("foreign"));
        QVERIFY(QDir().mkpath(foreign));
        QVERIFY(::chmod(QFile::encodeName(foreign).constData(), 0777) == 0);
        QVERIFY(::chown(QFile::encodeName(foreign).constData(), 4242, 4242) == 0);
        QVERIFY(QFile::link(foreign, folder.filePath(QStringLiteral("halvory"))));
        History history(folder.filePath(QStringLiteral("halvory/history.csv")));
        QCOMPARE(history.load(kStart), 0);
        QCOMPARE(history.append(row(kStart, 100)), int(kRefusedFolderOfAnotherUser));
        QVERIFY(QDir(foreign).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

// The test class is defined in this source file, so the moc output has to be included below it,
// where the class is complete.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
