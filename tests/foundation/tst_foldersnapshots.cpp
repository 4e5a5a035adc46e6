// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderGrowth.h"
#include "FolderSnapshots.h"
#include "SmallFileSystem.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// Covers the folder snapshots from their text form to the growth list and the stored file. Many
// tests build snapshots by hand with snapshotOf and pass them straight to the functions that
// format, parse, thin out or compare them. The storing tests write a real file and read it back,
// also with several threads storing at once, with the lock held by another process and on a full
// disk. Times are fixed offsets from kStart, so the expected results can be worked out by hand.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t kStart = 1'765'000'800; // a day's start (UTC)

// "path=bytes" pairs, the home first.
FolderSnapshot snapshotOf(std::int64_t time, std::initializer_list<std::pair<const char*, std::int64_t>> folders) {
    // Free and total space are the same in all snapshots, so the tests differ in times and folder
    // sizes alone. The home is the empty path.
    FolderSnapshot snapshot;
    snapshot.time = time;
    snapshot.freeBytes = 50 * GB;
    snapshot.totalBytes = 500 * GB;
    for (const auto& [path, bytes] : folders)
        snapshot.folders.push_back({QByteArray(path), bytes});
    return snapshot;
}

// Turns rows into text such as "Downloads/iso+12000", the growth in whole MB, with "~" for the
// home. The order is kept, so comparing the lists checks the ranking too.
QStringList described(const std::vector<FolderGrowth>& rows) {
    QStringList out;
    for (const FolderGrowth& row : rows)
        out += QString::fromUtf8(row.path.isEmpty() ? QByteArray("~") : row.path) + QLatin1Char('+') +
               QString::number(row.change / MB);
    return out;
}

} // namespace

// The snapshot file and the growth list made from it.
class TestFolderSnapshots : public QObject {
    Q_OBJECT
private slots:
    void aSnapshotReadsBackAsItWasWritten() {
        // The names hold what could break a format of one row per line: a space, a backslash, a
        // newline and a carriage return.
        FolderSnapshot odd = snapshotOf(
            kStart,
            {{"", 10 * GB}, {"Downloads", 5 * GB}, {"with space/and\\back", 2 * GB}, {"new\nline\rreturn", 1 * GB}});
        odd.unreadable = 3;
        const std::vector<FolderSnapshot> written{snapshotOf(kStart - kDay, {{"", 9 * GB}}), odd};
        const QByteArray text = folderSnapshotsText(written);
        // A header holds the time, free bytes and total bytes, then a last number; each row below
        // it is a size and a path, with the home written as a bare "~".
        QVERIFY(text.startsWith("# Halvory folder sizes\n@ 1764914400 50000000000 500000000000 0\n9000000000 ~\n"));
        // A backslash in a name is doubled in the file. The space needs no escape, as the path
        // runs to the end of the line.
        QVERIFY(text.contains("2000000000 ~/with space/and\\\\back\n"));
        QVERIFY(text.contains("1000000000 ~/new\\nline\\rreturn\n"));
        QCOMPARE(parseFolderSnapshots(text), written);
    }

    void linesThatDoNotParseAreSkipped_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("snapshots");
        QTest::addColumn<int>("folders");
        // The first row has no header above it to belong to, so just the "5 ~" counts.
        QTest::newRow("rows before any snapshot") << QByteArray("5 ~/a\n@ 10 1 2 0\n5 ~\n") << 1 << 1;
        // The row under the broken header goes with it; it must not be added to another snapshot.
        // What remains is the snapshot of time 20 with its one folder.
        QTest::newRow("a header with a field missing") << QByteArray("@ 10 1 2\n5 ~\n@ 20 1 2 0\n6 ~\n") << 1 << 1;
        QTest::newRow("a negative size") << QByteArray("@ 10 1 2 0\n-5 ~\n6 ~/a\n") << 1 << 1;
        // Two rows go here: "/etc" does not start at the home, and "~/b/" ends in a slash.
        QTest::newRow("a path outside the home") << QByteArray("@ 10 1 2 0\n5 /etc\n6 ~/a\n7 ~/b/\n") << 1 << 1;
        QTest::newRow("a bad escape") << QByteArray("@ 10 1 2 0\n5 ~/a\\x\n6 ~/b\n") << 1 << 1;
        QTest::newRow("carriage returns and comments") << QByteArray("# x\r\n@ 10 1 2 0\r\n5 ~\r\n") << 1 << 1;
        // 1 byte free of 0 in total cannot be, so the header is dropped and its row with it.
        QTest::newRow("free above nothing") << QByteArray("@ 10 1 0 0\n5 ~\n") << 0 << 0;
    }
    void linesThatDoNotParseAreSkipped() {
        QFETCH(QByteArray, text);
        QFETCH(int, snapshots);
        QFETCH(int, folders);
        const std::vector<FolderSnapshot> parsed = parseFolderSnapshots(text);
        QCOMPARE(int(parsed.size()), snapshots);
        // back() on an empty vector is undefined, so the folders are counted only where a snapshot
        // is expected.
        if (snapshots > 0)
            QCOMPARE(int(parsed.back().folders.size()), folders);
    }

    // The newest three, and the newest of each of the last 14 days.
    void whatIsKept_data() {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::newRow("few are all kept")
            << QList<qint64>{kStart, kStart + kHour} << QList<qint64>{kStart, kStart + kHour};
        QTest::newRow("many in one day: the newest three")
            << QList<qint64>{kStart, kStart + kHour, kStart + 2 * kHour, kStart + 3 * kHour, kStart + 4 * kHour}
            << QList<qint64>{kStart + 2 * kHour, kStart + 3 * kHour, kStart + 4 * kHour};
        // The newest three are those at 1, 2 and 3 hours after kStart. Each of the two earlier
        // days adds its later snapshot, and kStart itself goes, being neither among the three nor
        // the last of its day.
        QTest::newRow("one per earlier day")
            << QList<qint64>{kStart - 2 * kDay, kStart - 2 * kDay + kHour, kStart - kDay + kHour, kStart,
                             kStart + kHour,    kStart + 2 * kHour,        kStart + 3 * kHour}
            << QList<qint64>{kStart - 2 * kDay + kHour, kStart - kDay + kHour, kStart + kHour, kStart + 2 * kHour,
                             kStart + 3 * kHour};
        // The one from 20 days ago stays just because it is the third newest.
        QTest::newRow("nothing older than 14 days but the newest three")
            << QList<qint64>{kStart - 20 * kDay, kStart - 13 * kDay, kStart}
            << QList<qint64>{kStart - 20 * kDay, kStart - 13 * kDay, kStart};
        // The three newest reach back 13 days. The one at 14 days goes as well, since the newest
        // one's own day counts as the first of the 14.
        QTest::newRow("older than 14 days goes once three are newer")
            << QList<qint64>{kStart - 20 * kDay, kStart - 14 * kDay, kStart - 13 * kDay, kStart - kDay, kStart}
            << QList<qint64>{kStart - 13 * kDay, kStart - kDay, kStart};
    }
    void whatIsKept() {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<qint64>, kept);
        std::vector<FolderSnapshot> snapshots;
        for (qint64 time : times)
            snapshots.push_back(snapshotOf(time, {{"", 1}}));
        QList<qint64> got;
        for (const FolderSnapshot& snapshot : keptSnapshots(snapshots))
            got += snapshot.time;
        QCOMPARE(got, kept);
    }

    // The deepest folder that explains the growth is listed, not its parents.
    void theGrowthListNamesTheDeepestExplanation_data() {
        QTest::addColumn<FolderSnapshot>("before");
        QTest::addColumn<FolderSnapshot>("after");
        QTest::addColumn<QStringList>("listed");
        // The home, Downloads and Downloads/iso all grew by the same 12 GB, so the deepest
        // accounts for both parents and a single row is left.
        QTest::newRow("one folder deep down")
            << snapshotOf(kStart, {{"", 40 * GB}, {"Downloads", 30 * GB}, {"Downloads/iso", 20 * GB}, {".cache", GB}})
            << snapshotOf(kStart + kDay,
                          {{"", 52 * GB}, {"Downloads", 42 * GB}, {"Downloads/iso", 32 * GB}, {".cache", GB}})
            << QStringList{"Downloads/iso+12000"};
        // Folder a grew by 6 GB, of which x and y hold 3 GB each: neither accounts for it alone,
        // so a stays. It accounts for all 6 GB of the home, which drops out.
        QTest::newRow("growth spread over two children lists the parent and both, not the home it explains")
            << snapshotOf(kStart, {{"", 10 * GB}, {"a", 2 * GB}, {"a/x", GB}, {"a/y", GB}})
            << snapshotOf(kStart + kDay, {{"", 16 * GB}, {"a", 8 * GB}, {"a/x", 4 * GB}, {"a/y", 4 * GB}})
            << QStringList{"a+6000", "a/x+3000", "a/y+3000"};
        // The home grew by just 1 GB, as old shrank by 3 GB while new gained 4 GB; new more than
        // covers that, so the home is not listed. Half of new's growth lies in new/sub, too little
        // to replace the parent.
        QTest::newRow("a new folder counts from nothing; shrinking ones are left out")
            << snapshotOf(kStart, {{"", 10 * GB}, {"old", 5 * GB}})
            << snapshotOf(kStart + kDay, {{"", 11 * GB}, {"old", 2 * GB}, {"new", 4 * GB}, {"new/sub", 2 * GB}})
            << QStringList{"new+4000", "new/sub+2000"};
        QTest::newRow("growth below 1 MB is no growth")
            << snapshotOf(kStart, {{"", 10 * GB}, {"a", GB}})
            << snapshotOf(kStart + kDay, {{"", 10 * GB + 500'000}, {"a", GB + 500'000}}) << QStringList{};
        // The home grew by 7 GB and its largest child b by 5 GB, which is not enough to leave the
        // home out. At 2 GB each, b/c comes before a because it lies deeper.
        QTest::newRow("most first, deeper first at equal growth")
            << snapshotOf(kStart, {{"", 10 * GB}, {"a", GB}, {"b", GB}, {"b/c", 0}})
            << snapshotOf(kStart + kDay,
                          {{"", 17 * GB}, {"a", 3 * GB}, {"b", 6 * GB}, {"b/c", 2 * GB}, {"b/d", 3 * GB}})
            << QStringList{"~+7000", "b+5000", "b/d+3000", "b/c+2000", "a+2000"};
    }
    void theGrowthListNamesTheDeepestExplanation() {
        QFETCH(FolderSnapshot, before);
        QFETCH(FolderSnapshot, after);
        QFETCH(QStringList, listed);
        QCOMPARE(described(folderGrowth(before, after)), listed);
    }

    void theListHoldsAtMostTenRows() {
        FolderSnapshot before = snapshotOf(kStart, {{"", 0}});
        FolderSnapshot after = snapshotOf(kStart + kDay, {{"", 100 * GB}});
        // The folders f0 to f14 are new and grow by 1 to 15 GB. The largest covers just 15 of the
        // home's 100 GB, so the home stays on top and takes one of the ten rows.
        for (int i = 0; i < 15; ++i)
            after.folders.push_back({QByteArray("f") + QByteArray::number(i), (i + 1) * GB});
        const std::vector<FolderGrowth> rows = folderGrowth(before, after);
        QCOMPARE(rows.size(), std::size_t(10));
        QCOMPARE(rows.front().path, QByteArray()); // the home holds more than all of them
        QCOMPARE(rows[1].path, QByteArray("f14"));
    }

    // The newest is compared with the one nearest to a day before it, or the oldest there is.
    void theComparisonIsWithADayBefore_data() {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<qint64>("base");
        // A base of 0 stands for no comparison.
        QTest::newRow("one snapshot: no comparison") << QList<qint64>{kStart} << qint64(0);
        QTest::newRow("two") << QList<qint64>{kStart, kStart + kHour} << qint64(kStart);
        // The three older ones are 72, 26 and 8 hours back, so 48, 2 and 16 hours off a full day;
        // the one at 26 hours wins.
        QTest::newRow("nearest to a day")
            << QList<qint64>{kStart - 3 * kDay, kStart - kDay - 2 * kHour, kStart - 8 * kHour, kStart}
            << qint64(kStart - kDay - 2 * kHour);
        QTest::newRow("none that old: the oldest")
            << QList<qint64>{kStart - 6 * kHour, kStart - kHour, kStart} << qint64(kStart - 6 * kHour);
    }
    void theComparisonIsWithADayBefore() {
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, base);
        std::vector<FolderSnapshot> snapshots;
        for (qint64 time : times)
            snapshots.push_back(snapshotOf(time, {{"", time}}));
        const FolderSnapshot* got = comparisonBase(snapshots);
        // A null pointer means there is nothing to compare with and is mapped to the 0 used in the
        // rows.
        QCOMPARE(got ? got->time : 0, base);
        // The report has to agree with comparisonBase, also for a single snapshot, where it still
        // names the newest time.
        const GrowthReport report = growthReport(snapshots);
        QCOMPARE(report.compared, base != 0);
        QCOMPARE(report.since, base);
        QCOMPARE(report.newest, times.back());
    }

    void storingAddsAndKeepsTheBound() {
        QTemporaryDir state;
        // The folder "sub" does not exist yet, so the first store has to create it.
        const QString path = state.path() + "/sub/folders.txt";
        for (int i = 0; i < 6; ++i)
            QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart + i * kHour, {{"", i * GB}})), 0);
        std::vector<FolderSnapshot> read;
        QCOMPARE(readFolderSnapshots(path, &read), 0);
        QCOMPARE(read.size(), std::size_t(3));
        // Six stores an hour apart leave the last three, those of i = 3, 4 and 5.
        QCOMPARE(read.front().time, kStart + 3 * kHour);
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }

    // Stores that meet (two instances, or `--growth` beside the running program) each read the
    // file, add their snapshot and replace it: without the lock, one would drop the other's.
    void storesAtTheSameTimeAreAllKept() {
        constexpr int kStores = 6; // a day apart: every one of them is kept
        // Repeated because a lost update depends on timing and need not show in a single round.
        for (int round = 0; round < 5; ++round) {
            QTemporaryDir state;
            const QString path = state.path() + "/halvory/folders.txt";
            // Stored before the threads start, so that all of them find an existing file to add
            // to.
            QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart - kDay, {{"", GB}})), 0);
            std::atomic<int> ready{0};
            std::atomic<int> failed{0};
            std::vector<std::thread> stores;
            for (int i = 0; i < kStores; ++i) {
                // The index is copied because the loop goes on changing it; the rest may be shared
                // by reference, as the threads are joined before it goes out of scope.
                stores.emplace_back([&, i] {
                    ++ready;
                    // Spins until all six threads are running, so that their stores really
                    // overlap.
                    while (ready.load() < kStores) {
                    }
                    // Failures are counted and checked after the join, since a failing QCOMPARE in
                    // here would return from the lambda alone and the test would run on.
                    if (storeFolderSnapshot(path, snapshotOf(kStart + i * kDay, {{"", (i + 2) * GB}})) != 0)
                        ++failed;
                });
            }
            for (std::thread& store : stores)
                store.join();
            QCOMPARE(failed.load(), 0);
            std::vector<FolderSnapshot> read;
            QCOMPARE(readFolderSnapshots(path, &read), 0);
            // The six and the one stored first lie on seven different days, all within the 14
            // kept, so a smaller count means a lost store.
            QCOMPARE(read.size(), std::size_t(kStores + 1));
        }
    }

    // Another process holding the lock (here flock(1), as a script would take it): the store waits
    // for it, then gives up and leaves the file as it was; once the lock is free it goes through.
    void aStoreWaitsForTheLockOfAnotherProcess() {
        QTemporaryDir state;
        const QString path = state.path() + "/folders.txt";
        QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart, {{"", GB}})), 0);
        const QByteArray before = fileBytes(path);
        QProcess holder;
        // -o: the lock stays with flock itself, and goes when it is killed.
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("-o"), folderSnapshotsLockPath(path), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("echo locked; exec sleep 30")});
        // The shell prints its line only once flock has the lock, so output here means the lock is
        // held.
        QVERIFY(holder.waitForReadyRead(10000));
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart + kHour, {{"", 2 * GB}})), EWOULDBLOCK);
        // Only a lower bound is checked, as a busy machine may take longer.
        QVERIFY2(waited.elapsed() >= 1500, "the store waited for the other holder");
        QCOMPARE(fileBytes(path), before);

        holder.kill();
        // Once the killed process has been waited for, the kernel has closed its descriptors and
        // the lock is free.
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart + kHour, {{"", 2 * GB}})), 0);
        std::vector<FolderSnapshot> read;
        QCOMPARE(readFolderSnapshots(path, &read), 0);
        // Two, not three: the refused attempt left nothing behind.
        QCOMPARE(read.size(), std::size_t(2));
    }

    // On a full disk the new snapshot is refused and the file stays byte for byte as it was.
    void aFullDiskNeverDamagesTheSnapshots() {
        // Mounting needs rights that the test may lack, in which case it is skipped rather than
        // failed.
        SmallFileSystem disk(SmallFileSystem::Kind::tmpfs, 256 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a file system here: ") + disk.error()));
        const QString path = disk.path() + "/halvory/folders.txt";
        QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart, {{"", GB}, {"a", GB / 2}})), 0);
        const QByteArray before = fileBytes(path);
        QVERIFY(!before.isEmpty());
        QVERIFY(disk.fillToSpareBlocks(0));
        // 2000 rows of about 40 bytes make some 80 kB, which cannot fit with no spare block left.
        FolderSnapshot big = snapshotOf(kStart + kHour, {{"", 2 * GB}});
        for (int i = 0; i < 2000; ++i)
            big.folders.push_back({QByteArray("folder-with-a-long-name-") + QByteArray::number(i), GB});
        QCOMPARE(storeFolderSnapshot(path, big), ENOSPC);
        QCOMPARE(fileBytes(path), before);
        // Four blocks are enough for the small snapshot stored next, which shows that the refusal
        // did no lasting harm.
        QVERIFY(disk.releaseBlocks(4));
        QCOMPARE(storeFolderSnapshot(path, snapshotOf(kStart + kHour, {{"", 2 * GB}})), 0);
        std::vector<FolderSnapshot> read;
        QCOMPARE(readFolderSnapshots(path, &read), 0);
        QCOMPARE(read.size(), std::size_t(2));
    }

    // The threshold is a thousandth of the given size, but at most 100 MB: 50 GB gives 50 MB,
    // while 500 GB would give 500 MB and is capped. The cap takes over from 100 GB.
    void theThresholdIsTheSmallerOfTheTwo() {
        QCOMPARE(keptFolderThreshold(500 * GB), 100 * MB);
        QCOMPARE(keptFolderThreshold(50 * GB), 50 * MB);
        QCOMPARE(keptFolderThreshold(GB), MB);
    }
};

QTEST_GUILESS_MAIN(TestFolderSnapshots)
#include "tst_foldersnapshots.moc"
