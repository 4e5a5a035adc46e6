// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmallFileSystem.h"
#include "TrashFolders.h"
#include "TrashUsage.h"
#include "TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <limits>

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The space a Trash holds, read from its listings, its directorysizes cache and walks that are
// remembered; and which Trash folders belong to a volume. Real trees in temporary folders.
class TestTrashUsage : public QObject {
    Q_OBJECT
private slots:
    void countsFilesFoldersAndInfoFiles();
    // The table slot must keep the name of its test plus _data, otherwise the test runs without
    // rows and its QFETCH finds no column.
    void aCacheLineCountsByItsInfoFileTime_data();
    void aCacheLineCountsByItsInfoFileTime();
    void aStaleCacheLineIsWalkedOnce();
    void percentEncodedNamesMatch();
    void aSymlinkCountsAsTheLinkItself();
    void aFolderIsWalkedAgainOnlyAfterItChanged();
    void aMalformedCacheIsPassedOver_data();
    void aMalformedCacheIsPassedOver();
    void theCacheIsNeverWritten();
    void aCacheLineIsFoundWhereverTheReadCutsTheFile_data();
    void aCacheLineIsFoundWhereverTheReadCutsTheFile();
    void aCacheLineBeyondTheVolumeIsNotBelieved_data();
    void aCacheLineBeyondTheVolumeIsNotBelieved();
    void theFigureNeverExceedsTheCeiling();
    void aSumBeyondSixtyFourBitsSaturates();
    void anotherUsersTrashIsNotCounted();
    void aMissingTrashHoldsNothing();
    void volumeTrashFolders_data();
    void volumeTrashFolders();
    void aTrashOnAnotherDeviceIsLeftOut();
    void homeTrashFolder_data();
    void homeTrashFolder();
};

namespace {

// A uid that no account has, for folders of "another user".
uid_t unusedUid() {
    // Counts upward from 4242 until the user database has no entry for the number; if 4242 and
    // 4243 are taken, the result is 4244. The loop has no other way out.
    for (uid_t uid = 4242;; ++uid) {
        if (!getpwuid(uid))
            return uid;
    }
}

// The result is often used as a temporary with constData(), which is valid only until the end of
// that full expression, so the pointer must not be stored.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The helper has to return void, because a failing QVERIFY2 leaves the function with a bare
// return. That return ends only the helper: the failure is recorded and the calling test goes on.
void writeFile(const QString& path, qint64 bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // Real data, so that the blocks are allocated.
    const QByteArray chunk(4096, 'x');
    // The last piece is cut to what is left: 5000 bytes are written as 4096 and then 904. Zero
    // bytes leave an empty file.
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
}

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(text);
}

// lstat does not follow a link, so for a symlink the owner, times and blocks are those of the link
// itself.
struct stat lstatOf(const QString& path) {
    struct stat st {};
    ::lstat(native(path).constData(), &st);
    return st;
}

// st_blocks counts units of 512 bytes whatever the file system's block size is. A file of 100'000
// bytes on 4096-byte blocks takes 25 of them, so st_blocks is 200 and the result 102'400, not
// 100'000.
std::int64_t allocatedOf(const QString& path) {
    return static_cast<std::int64_t>(lstatOf(path).st_blocks) * 512;
}

// nftw hands no user pointer to its callback and takes a plain function pointer, so the lambda
// cannot capture a local sum. The total has to live outside the function, which means two of these
// walks must not overlap.
std::int64_t referenceTotal = 0;

// Blocks of every entry below `folder` that is not a folder, by nftw without following links.
std::int64_t allocatedBelow(const QString& folder) {
    // The sum outlives each call, so without this reset a second reference walk would add to the
    // first.
    referenceTotal = 0;
    // FTW_PHYS reports links as themselves, in line with lstatOf(), and 16 is the most folders
    // nftw keeps open at once.
    nftw(
        native(folder).constData(),
        [](const char*, const struct stat* st, int type, FTW* at) {
            // Level 0 is the folder that was passed in. Subfolders are visited but their own
            // blocks are left out, so the reference holds files, links and other entries that are
            // not folders.
            if (at->level > 0 && type != FTW_D && type != FTW_DP)
                referenceTotal += static_cast<std::int64_t>(st->st_blocks) * 512;
            // Zero tells nftw to go on; another value would end the walk early with a sum that is
            // too small.
            return 0;
        },
        16, FTW_PHYS);
    return referenceTotal;
}

// A Trash folder in a temporary folder, with the walks of its reader counted.
struct TrashScene {
    QTemporaryDir dir;
    // Members are initialised in the order they are declared, so `dir` has to stay above `trash`,
    // which is built from it.
    QString trash = dir.filePath(QStringLiteral("Trash"));
    int walks = 0;
    // The walker handed to the reader does the real walk and counts it, which lets a test tell a
    // remembered or cached figure from a fresh one. It captures `this`, so a scene must stay at
    // its address while `usage` is in use.
    TrashUsage usage{[this](int fd) {
        ++walks;
        return allocatedBytesBelow(fd);
    }};

    TrashScene() {
        QDir().mkpath(trash + QStringLiteral("/files"));
        QDir().mkpath(trash + QStringLiteral("/info"));
    }
    QString files(const QString& name) const { return trash + QStringLiteral("/files/") + name; }
    QString info(const QString& name) const {
        return trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    }
    // Writes only the info file; the entry under files/ is made separately. The name is
    // percent-encoded in the Path line, while the info file's own name keeps it as it is.
    void trashed(const QString& name) {
        writeText(info(name), "[Trash Info]\nPath=/home/someone/" + QUrl::toPercentEncoding(name) +
                                  "\nDeletionDate=2026-12-01T10:00:00\n");
    }
    // A trashed folder holding a file of `bytes` and a subfolder with another.
    void trashedFolder(const QString& name, qint64 bytes = 300'000) {
        // Creates the trashed folder and its subfolder in one call, since mkpath makes missing
        // parents too.
        QDir().mkpath(files(name) + QStringLiteral("/sub"));
        writeFile(files(name) + QStringLiteral("/data"), bytes);
        writeFile(files(name) + QStringLiteral("/sub/more"), 5000);
        trashed(name);
    }
    // Whole seconds of the info file's modification time, the stamp the tests put in a
    // directorysizes line to make it match.
    qint64 infoSeconds(const QString& name) const { return lstatOf(info(name)).st_mtim.tv_sec; }
    // The info files take space as well, so the expected totals include them beside the trashed
    // entries.
    std::int64_t infoBytes() const { return allocatedBelow(trash + QStringLiteral("/info")); }
    // Calls bytesIn() without a ceiling; tests that need one call `usage` directly.
    std::int64_t read() { return usage.bytesIn({trash}); }
};

} // namespace

void TestTrashUsage::countsFilesFoldersAndInfoFiles() {
    TrashScene scene;
    writeFile(scene.files(QStringLiteral("report.pdf")), 100'000);
    scene.trashed(QStringLiteral("report.pdf"));
    scene.trashedFolder(QStringLiteral("photos"));
    const std::int64_t expected = allocatedOf(scene.files(QStringLiteral("report.pdf"))) +
                                  allocatedBelow(scene.files(QStringLiteral("photos"))) + scene.infoBytes();
    // Guards the reference itself: 100'000 for the report plus 300'000 and 5000 for the folder
    // give at least 405'000, so a reference that missed one of the two large files fails here
    // instead of agreeing with an equally wrong reading.
    QVERIFY(expected > 400'000);
    QCOMPARE(scene.read(), expected);
    // Only the folder needs a walk; the plain file's size comes without one.
    QCOMPARE(scene.walks, 1);
}

void TestTrashUsage::aCacheLineCountsByItsInfoFileTime_data() {
    // The stamp is a keyword that the test resolves to a time, because the info file does not
    // exist yet when the table is filled. The walk count also selects the expected figure: 0 means
    // the cached size, 1 the walked size.
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<int>("walks");
    QTest::newRow("the info file's time in seconds, as the format has it") << "info seconds" << 0;
    QTest::newRow("the info file's time in milliseconds, as some writers store it") << "info milliseconds" << 0;
    QTest::newRow("the folder's own time is not the info file's: walked") << "folder seconds" << 1;
}

void TestTrashUsage::aCacheLineCountsByItsInfoFileTime() {
    QFETCH(QString, stamp);
    QFETCH(int, walks);
    TrashScene scene;
    scene.trashedFolder(QStringLiteral("project"));
    const QString folder = scene.files(QStringLiteral("project"));
    // Trashing keeps a folder's own time, which lies well before its info file's.
    const struct timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    // This has to follow trashedFolder(), since creating entries inside the folder sets its
    // modification time anew. With both times alike, the row that stamps the folder's own time
    // could not tell the two apart.
    QCOMPARE(::utimensat(AT_FDCWD, native(folder).constData(), old, AT_SYMLINK_NOFOLLOW), 0);
    const struct timespec time =
        lstatOf(stamp.startsWith(QLatin1String("info")) ? scene.info(QStringLiteral("project")) : folder).st_mtim;
    // For a time of 1'700'000'000 s and 123'456'789 ns the milliseconds form is 1'700'000'000'123,
    // and the seconds form drops the fraction.
    const qint64 written =
        stamp.endsWith(QLatin1String("milliseconds")) ? time.tv_sec * 1000 + time.tv_nsec / 1'000'000 : time.tv_sec;
    // 777 is no multiple of 512, so a total that contains it cannot be mistaken for one made of
    // allocated blocks alone.
    writeText(scene.trash + QStringLiteral("/directorysizes"), "777 " + QByteArray::number(written) + " project\n");
    // The directorysizes file lies in the Trash and its own blocks count too, so this sum can be
    // taken only after the file is written.
    const std::int64_t rest = scene.infoBytes() + allocatedOf(scene.trash + QStringLiteral("/directorysizes"));
    QCOMPARE(scene.read(), rest + (walks ? allocatedBelow(folder) : 777));
    QCOMPARE(scene.walks, walks);
}

void TestTrashUsage::aStaleCacheLineIsWalkedOnce() {
    TrashScene scene;
    scene.trashedFolder(QStringLiteral("project"));
    // Written for an earlier folder of that name: its info file's time differs.
    writeText(scene.trash + QStringLiteral("/directorysizes"),
              "777 " + QByteArray::number(scene.infoSeconds(QStringLiteral("project")) - 100) + " project\n");
    // The stale 777 is left out altogether: the walk replaces the cached size and is not added to
    // it.
    const std::int64_t expected = allocatedBelow(scene.files(QStringLiteral("project"))) + scene.infoBytes() +
                                  allocatedOf(scene.trash + QStringLiteral("/directorysizes"));
    QCOMPARE(scene.read(), expected);
    QCOMPARE(scene.walks, 1);
    // The same total with the walk count still at 1 shows that the first walk's result was
    // remembered.
    QCOMPARE(scene.read(), expected);
    QCOMPARE(scene.walks, 1);

    // A new info file (another inode) with the time the line names: the line counts from now on.
    const QString info = scene.info(QStringLiteral("project"));
    // The old info file stays in place under another name while the copy is made, so its inode is
    // still taken and the copy must get a different one. Deleting it first would let the file
    // system hand out the same inode again.
    QVERIFY(QFile::rename(info, info + QStringLiteral(".old")));
    QVERIFY(QFile::copy(info + QStringLiteral(".old"), info));
    QVERIFY(QFile::remove(info + QStringLiteral(".old")));
    const struct timespec earlier[2] = {{scene.infoSeconds(QStringLiteral("project")) - 100, 0},
                                        {scene.infoSeconds(QStringLiteral("project")) - 100, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, native(info).constData(), earlier, 0), 0);
    QCOMPARE(scene.read(), 777 + scene.infoBytes() + allocatedOf(scene.trash + QStringLiteral("/directorysizes")));
    // The switch from the remembered walk to the cached size needs no new walk.
    QCOMPARE(scene.walks, 1);
}

void TestTrashUsage::percentEncodedNamesMatch() {
    TrashScene scene;
    // The name holds a space and a percent sign, which become %20 and %25 in the cache; the umlaut
    // in the next name becomes its two UTF-8 bytes, %C3%A4.
    const QString spaced = QStringLiteral("my dir 100%");
    const QString umlaut = QStringLiteral("Bäume");
    scene.trashedFolder(spaced);
    scene.trashedFolder(umlaut);
    writeText(scene.trash + QStringLiteral("/directorysizes"),
              "4096 " + QByteArray::number(scene.infoSeconds(spaced)) + " my%20dir%20100%25\n8192 " +
                  QByteArray::number(scene.infoSeconds(umlaut)) + " B%C3%A4ume\n");
    // The two cached sizes add up to 12'288. Zero walks shows that both encoded names were matched
    // to their folders, since a missed line would lead to a walk.
    QCOMPARE(scene.read(),
             4096 + 8192 + scene.infoBytes() + allocatedOf(scene.trash + QStringLiteral("/directorysizes")));
    QCOMPARE(scene.walks, 0);
}

void TestTrashUsage::aSymlinkCountsAsTheLinkItself() {
    TrashScene scene;
    // The targets lie beside the Trash and not in it, so their 2'000'000 bytes each must stay out
    // of the total.
    const QString outside = scene.dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/folder")));
    writeFile(outside + QStringLiteral("/big"), 2'000'000);
    writeFile(outside + QStringLiteral("/folder/big"), 2'000'000);
    QVERIFY(QFile::link(outside + QStringLiteral("/big"), scene.files(QStringLiteral("to-file"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/folder"), scene.files(QStringLiteral("to-folder"))));
    scene.trashed(QStringLiteral("to-file"));
    scene.trashed(QStringLiteral("to-folder"));
    // Even a cache line for the link's name does not make it a folder.
    writeText(scene.trash + QStringLiteral("/directorysizes"),
              "5000000 " + QByteArray::number(scene.infoSeconds(QStringLiteral("to-folder"))) + " to-folder\n");
    // allocatedOf() reads the links with lstat, so this is only what the links occupy, which can
    // be 0 where a file system keeps short targets in the inode.
    const std::int64_t links =
        allocatedOf(scene.files(QStringLiteral("to-file"))) + allocatedOf(scene.files(QStringLiteral("to-folder")));
    const std::int64_t total = scene.read();
    QCOMPARE(total, links + scene.infoBytes() + allocatedOf(scene.trash + QStringLiteral("/directorysizes")));
    // An absolute bound beside the exact comparison: following either link, or believing the
    // 5'000'000 in the cache line, would exceed it.
    QVERIFY(total < 1'000'000);
    QCOMPARE(scene.walks, 0);
}

void TestTrashUsage::aFolderIsWalkedAgainOnlyAfterItChanged() {
    TrashScene scene;
    scene.trashedFolder(QStringLiteral("project"));
    const QString folder = scene.files(QStringLiteral("project"));
    // The first reading has nothing remembered and walks once; the second must give the same total
    // from memory.
    QCOMPARE(scene.read(), allocatedBelow(folder) + scene.infoBytes());
    QCOMPARE(scene.walks, 1);
    QCOMPARE(scene.read(), allocatedBelow(folder) + scene.infoBytes());
    QCOMPARE(scene.walks, 1);

    // A new entry changes the folder's modification time.
    writeFile(folder + QStringLiteral("/added"), 200'000);
    QCOMPARE(scene.read(), allocatedBelow(folder) + scene.infoBytes());
    QCOMPARE(scene.walks, 2);
    QCOMPARE(scene.read(), allocatedBelow(folder) + scene.infoBytes());
    QCOMPARE(scene.walks, 2);

    // Another folder under the same name with the same time: another inode.
    const struct timespec times[2] = {lstatOf(folder).st_atim, lstatOf(folder).st_mtim};
    // The old folder is moved out and not deleted, so its inode stays in use and the new folder
    // cannot receive it. The Trash no longer holds its content.
    QVERIFY(QDir().rename(folder, scene.dir.filePath(QStringLiteral("restored"))));
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/other"), 50'000);
    // Set last, since writing the file above changed the new folder's modification time. Name and
    // time now match the remembered folder, and only the inode tells them apart.
    QCOMPARE(::utimensat(AT_FDCWD, native(folder).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    QCOMPARE(scene.read(), allocatedBelow(folder) + scene.infoBytes());
    QCOMPARE(scene.walks, 3);
}

void TestTrashUsage::aMalformedCacheIsPassedOver_data() {
    QTest::addColumn<QByteArray>("cache");
    // "@" stands for the info file's time in seconds: each line would match but for its flaw.
    QTest::newRow("words instead of numbers") << QByteArray("many @ project\n");
    QTest::newRow("a negative size") << QByteArray("-5 @ project\n");
    // The number lies beyond the largest signed 64-bit value, about 9.2e18, so it must not be
    // taken as some wrapped or cut-off size.
    QTest::newRow("a size beyond 64 bits") << QByteArray("99999999999999999999999 @ project\n");
    QTest::newRow("a size with a unit") << QByteArray("5kB @ project\n");
    QTest::newRow("no name") << QByteArray("777 @\n");
    QTest::newRow("only a number") << QByteArray("777\n");
    QTest::newRow("tabs between the fields") << QByteArray("777\t@\tproject\n");
    // A folder with that name would be listed as project%20two. The line must not be read as one
    // for `project` with something extra behind it.
    QTest::newRow("an unencoded space in the name") << QByteArray("777 @ project two\n");
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one and be empty, the same as the row below.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe 7 @\x00project\n\n\n", 18);
    QTest::newRow("an empty file") << QByteArray();
}

void TestTrashUsage::aMalformedCacheIsPassedOver() {
    QFETCH(QByteArray, cache);
    TrashScene scene;
    scene.trashedFolder(QStringLiteral("project"));
    // Replaces every "@" with the matching time, so the time cannot be the reason a line is passed
    // over. Rows without the sign are written as they are.
    cache.replace('@', QByteArray::number(scene.infoSeconds(QStringLiteral("project"))));
    writeText(scene.trash + QStringLiteral("/directorysizes"), cache);
    // The passed-over file still takes space and is counted by its blocks; only what it says is
    // ignored. The empty file adds nothing.
    QCOMPARE(scene.read(), allocatedBelow(scene.files(QStringLiteral("project"))) + scene.infoBytes() +
                               allocatedOf(scene.trash + QStringLiteral("/directorysizes")));
    QCOMPARE(scene.walks, 1);
}

void TestTrashUsage::theCacheIsNeverWritten() {
    TrashScene scene;
    scene.trashedFolder(QStringLiteral("walked"));
    // One folder gets a cache line later and the other does not, so the second reading has a cache
    // file present while a folder lacks its line.
    scene.trashedFolder(QStringLiteral("cached"));
    scene.read();
    // Having walked two folders, the reader must not have stored the results in a new cache file.
    QVERIFY(!QFile::exists(scene.trash + QStringLiteral("/directorysizes")));

    const QByteArray cache = "10 " + QByteArray::number(scene.infoSeconds(QStringLiteral("cached"))) + " cached\n";
    const QString cachePath = scene.trash + QStringLiteral("/directorysizes");
    writeText(cachePath, cache);
    // Taken before the reading so that each kind of write would show: a new file renamed into
    // place changes the inode, and a rewrite with the same bytes changes the modification time.
    const struct stat before = lstatOf(cachePath);
    scene.read();
    const struct stat after = lstatOf(cachePath);
    QCOMPARE(fileBytes(cachePath), cache);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

void TestTrashUsage::aCacheLineIsFoundWhereverTheReadCutsTheFile_data() {
    // The padding is the offset at which the wanted line begins. That line has 23 bytes with its
    // newline (4 for "777 ", 10 digits, 8 for " project", 1), so from 65'516 it runs to 65'539 and
    // crosses the 65'536 mark.
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("lastNewline");
    // The file is read in pieces of 64 KiB; other folders' lines come first.
    QTest::newRow("in the first piece") << 0 << QByteArray() << true;
    QTest::newRow("cut by the end of the first piece") << 65536 - 20 << QByteArray() << true;
    QTest::newRow("right after the first piece") << 65536 << QByteArray() << true;
    // A line of 10'001 bytes comes first, and ordinary lines then fill up to 70'000, so the wanted
    // line lies in the second piece.
    QTest::newRow("after an overlong line") << 70000 << QByteArray(10000, 'x') + '\n' << true;
    // Same offset as the second row, but the file ends right after the name, so the line must
    // count without a closing newline.
    QTest::newRow("the last line without a newline") << 65536 - 20 << QByteArray() << false;
}

void TestTrashUsage::aCacheLineIsFoundWhereverTheReadCutsTheFile() {
    QFETCH(int, padding);
    QFETCH(QByteArray, before);
    QFETCH(bool, lastNewline);
    TrashScene scene;
    scene.trashedFolder(QStringLiteral("project"));
    QByteArray cache = before;
    // Lines for folders that are not there, up to `padding` bytes.
    for (int i = 0; cache.size() < padding; ++i)
        cache += "12 1600000000 gone" + QByteArray::number(i) + '\n';
    // The loop stops at or beyond the padding; cutting the surplus puts the end of the filler at
    // exactly that offset.
    cache.chop(std::max<qsizetype>(0, cache.size() - padding));
    // The last byte is overwritten and not appended to, because one more byte would move the
    // wanted line off its offset.
    if (!cache.isEmpty() && !cache.endsWith('\n'))
        cache.back() = '\n'; // the cut line stays a line of its own
    cache += "777 " + QByteArray::number(scene.infoSeconds(QStringLiteral("project"))) + " project";
    if (lastNewline)
        cache += '\n';
    writeText(scene.trash + QStringLiteral("/directorysizes"), cache);
    QCOMPARE(scene.read(), 777 + scene.infoBytes() + allocatedOf(scene.trash + QStringLiteral("/directorysizes")));
    // A line lost at a cut would show up as a walk.
    QCOMPARE(scene.walks, 0);
}

void TestTrashUsage::aCacheLineBeyondTheVolumeIsNotBelieved_data() {
    QTest::addColumn<QByteArray>("claim");
    QTest::addColumn<int>("folders");
    // 9e18 still fits in a signed 64-bit number, so the line parses well and only the comparison
    // with the ceiling can rule it out.
    QTest::newRow("9e18 bytes for three real trashed folders") << QByteArray("9000000000000000000") << 3;
    // A keyword, since the volume's figure is known only once the test runs; the test puts the
    // number in its place.
    QTest::newRow("one byte more than the volume's files take") << QByteArray("ceiling+1") << 1;
}

// A line that claims more than the volume's used space cannot be true: the folder is walked
// instead, and that walk is what counts.
void TestTrashUsage::aCacheLineBeyondTheVolumeIsNotBelieved() {
    QFETCH(QByteArray, claim);
    QFETCH(int, folders);
    TrashScene scene;
    struct statvfs volume {};
    QCOMPARE(statvfs(native(scene.trash).constData(), &volume), 0);
    // Blocks not available to ordinary users count as used, including those reserved for root.
    // With 1000 blocks of 4096 bytes and 400 available, the ceiling is 600 * 4096 = 2'457'600.
    const std::int64_t ceiling =
        static_cast<std::int64_t>(volume.f_blocks - volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
    if (claim == "ceiling+1")
        claim = QByteArray::number(static_cast<qint64>(ceiling + 1));
    QByteArray cache;
    std::int64_t walked = 0;
    for (int i = 0; i < folders; ++i) {
        // The names contain a space, so the cache line below needs them percent-encoded; unencoded
        // they would be passed over for their form and the size would not be tested.
        const QString name = QStringLiteral("project %1").arg(i);
        scene.trashedFolder(name);
        walked += allocatedBelow(scene.files(name));
        cache += claim + ' ' + QByteArray::number(scene.infoSeconds(name)) + ' ' + QUrl::toPercentEncoding(name) + '\n';
    }
    writeText(scene.trash + QStringLiteral("/directorysizes"), cache);
    const std::int64_t expected =
        walked + scene.infoBytes() + allocatedOf(scene.trash + QStringLiteral("/directorysizes"));
    QCOMPARE(scene.usage.bytesIn({scene.trash}, ceiling), expected);
    // One walk for each folder whose claim was too large.
    QCOMPARE(scene.walks, folders);
    // The next check keeps the walks.
    QCOMPARE(scene.usage.bytesIn({scene.trash}, ceiling), expected);
    QCOMPARE(scene.walks, folders);
}

void TestTrashUsage::theFigureNeverExceedsTheCeiling() {
    TrashScene scene;
    writeFile(scene.files(QStringLiteral("big.iso")), 300'000);
    scene.trashed(QStringLiteral("big.iso"));
    // Establishes that the unlimited figure is well above the 10'000 used next, so the equality
    // below really comes from the ceiling.
    QVERIFY(scene.read() > 300'000);
    QCOMPARE(scene.usage.bytesIn({scene.trash}, 10'000), 10'000);
    // A negative ceiling gives 0 and not a negative amount.
    QCOMPARE(scene.usage.bytesIn({scene.trash}, -5), 0);
}

// Without a ceiling, lines that each fit in 64 bits but not their sum give the largest figure,
// never a wrapped, negative one.
void TestTrashUsage::aSumBeyondSixtyFourBitsSaturates() {
    TrashScene scene;
    QByteArray cache;
    // Two lines sum to 8e18, which still fits below about 9.22e18; the third brings 1.2e19 and
    // overflows. Fewer folders would not reach the limit.
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        scene.trashedFolder(name);
        cache += "4000000000000000000 " + QByteArray::number(scene.infoSeconds(name)) + ' ' + name.toUtf8() + '\n';
    }
    writeText(scene.trash + QStringLiteral("/directorysizes"), cache);
    // The info files' blocks come on top of the lines, and the result must still be exactly the
    // maximum.
    QCOMPARE(scene.read(), std::numeric_limits<std::int64_t>::max());
    QCOMPARE(scene.walks, 0);
}

// A Trash folder that another user owns (a link to it, or one made under this user's name) is
// not this user's to empty.
void TestTrashUsage::anotherUsersTrashIsNotCounted() {
    if (geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    TrashScene scene;
    writeFile(scene.files(QStringLiteral("report.pdf")), 100'000);
    scene.trashed(QStringLiteral("report.pdf"));
    // Read once while the folder still belongs to this user, so the 0 after the chown can only
    // come from the new owner.
    QVERIFY(scene.read() > 100'000);
    QCOMPARE(::chown(native(scene.trash).constData(), unusedUid(), unusedUid()), 0);
    QCOMPARE(scene.read(), 0);
    // The link belongs to this user and its target does not; the target's owner decides, both for
    // the size and for the list of folders.
    const QString link = scene.dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(scene.trash, link));
    QCOMPARE(scene.usage.bytesIn({link}), 0);
    QCOMPARE(trashFoldersOnVolume(scene.dir.path(), link, ::getuid()), QStringList());
}

void TestTrashUsage::aMissingTrashHoldsNothing() {
    TrashScene scene;
    QCOMPARE(scene.usage.bytesIn({scene.dir.filePath(QStringLiteral("nothing here"))}), 0);
    // An empty list is valid and sums to 0.
    QCOMPARE(scene.usage.bytesIn({}), 0);
}

void TestTrashUsage::volumeTrashFolders_data() {
    // Each setup is a list of steps carried out in order: a "shared" step has to come before the
    // "own" step that puts a folder inside it. For uid 1000 the two expected places are
    // .Trash/1000 and .Trash-1000.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("expected");
    const QString own = QString::number(::getuid());
    const QString shared = QStringLiteral(".Trash/") + own;
    const QString personal = QStringLiteral(".Trash-") + own;
    QTest::newRow("a shared Trash with the sticky bit") << QStringList{"shared sticky", "own"} << QStringList{shared};
    QTest::newRow("a shared Trash without the sticky bit") << QStringList{"shared plain", "own"} << QStringList{};
    QTest::newRow("a shared Trash that is a link") << QStringList{"shared link", "own"} << QStringList{};
    QTest::newRow("the user's folder in it is a link") << QStringList{"shared sticky", "own link"} << QStringList{};
    QTest::newRow("a shared Trash without the user's folder") << QStringList{"shared sticky"} << QStringList{};
    QTest::newRow("a Trash of the user's own") << QStringList{"personal"} << QStringList{personal};
    QTest::newRow("a Trash of the user's own that is a link") << QStringList{"personal link"} << QStringList{};
    // The lists are compared in order, so the shared Trash has to come before the personal one.
    QTest::newRow("both") << QStringList{"shared sticky", "own", "personal"} << QStringList{shared, personal};
    QTest::newRow("the user's folder in the shared Trash is another user's")
        << QStringList{"shared sticky", "own foreign"} << QStringList{};
    QTest::newRow("a Trash under the user's name that is another user's")
        << QStringList{"personal foreign"} << QStringList{};
    QTest::newRow("neither") << QStringList{} << QStringList{};
}

void TestTrashUsage::volumeTrashFolders() {
    QFETCH(QStringList, setup);
    QFETCH(QStringList, expected);
    QTemporaryDir top;
    QTemporaryDir elsewhere;
    const QString own = QString::number(::getuid());
    const QString sharedPath = top.filePath(QStringLiteral(".Trash"));
    for (const QString& step : setup) {
        if (step == QLatin1String("shared sticky") || step == QLatin1String("shared plain")) {
            QVERIFY(QDir().mkpath(sharedPath));
            // The mode is set by chmod because the one mkpath gives depends on the umask. The two
            // variants differ only in the sticky bit, 01777 against 0777.
            QCOMPARE(::chmod(native(sharedPath).constData(), step.endsWith(QLatin1String("sticky")) ? 01777 : 0777), 0);
        } else if (step == QLatin1String("shared link")) {
            const QString target = elsewhere.filePath(QStringLiteral("shared"));
            // Apart from being reached through a link, the target meets every condition: it has
            // the sticky bit and the user's folder. The link alone is then the reason it must be
            // left out.
            QVERIFY(QDir().mkpath(target + QLatin1Char('/') + own));
            QCOMPARE(::chmod(native(target).constData(), 01777), 0);
            QVERIFY(QFile::link(target, sharedPath));
        } else if (step == QLatin1String("own")) {
            QVERIFY(QDir().mkpath(sharedPath + QLatin1Char('/') + own));
        } else if (step == QLatin1String("own foreign") || step == QLatin1String("personal foreign")) {
            if (geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            // Both foreign variants give away the innermost folder only, so the shared .Trash
            // above it keeps its owner.
            const QString folder = step.startsWith(QLatin1String("own"))
                                       ? sharedPath + QLatin1Char('/') + own
                                       : top.filePath(QStringLiteral(".Trash-") + own);
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chown(native(folder).constData(), unusedUid(), unusedUid()), 0);
        } else if (step == QLatin1String("own link")) {
            // The link leads to a real folder of this user, so it is refused for being a link and
            // not for its owner or a missing target.
            QVERIFY(QFile::link(elsewhere.path(), sharedPath + QLatin1Char('/') + own));
        } else if (step == QLatin1String("personal")) {
            QVERIFY(QDir().mkpath(top.filePath(QStringLiteral(".Trash-") + own)));
        } else if (step == QLatin1String("personal link")) {
            QVERIFY(QFile::link(elsewhere.path(), top.filePath(QStringLiteral(".Trash-") + own)));
        }
    }
    QStringList wanted;
    for (const QString& name : expected)
        wanted << top.filePath(name);
    // The leading :: is needed, since inside the class the plain name means this test slot.
    QCOMPARE(::volumeTrashFolders(top.path(), ::getuid()), wanted);
}

void TestTrashUsage::aTrashOnAnotherDeviceIsLeftOut() {
    // A second file system gives paths with another device number, which is what separates the
    // volumes here; both Trash folders below exist before the checks.
    SmallFileSystem other(SmallFileSystem::Kind::tmpfs, 4 * 1024 * 1024);
    if (!other.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a file system here: ") + other.error()));
    QTemporaryDir home;
    const QString own = QString::number(::getuid());
    const QString homeTrash = home.filePath(QStringLiteral(".local/share/Trash"));
    const QString awayTrash = other.path() + QStringLiteral("/Trash");
    QVERIFY(QDir().mkpath(homeTrash + QStringLiteral("/files")));
    QVERIFY(QDir().mkpath(awayTrash + QStringLiteral("/files")));
    const QString volumeTrash = other.path() + QStringLiteral("/.Trash-") + own;
    QVERIFY(QDir().mkpath(volumeTrash + QStringLiteral("/files")));

    // The home's volume: its own Trash, not one on the other file system.
    QCOMPARE(trashFoldersOnVolume(home.path(), homeTrash, ::getuid()), QStringList{homeTrash});
    // The folder exists but lies on the other device, and this home's top has no Trash of its own,
    // so the list is empty.
    QCOMPARE(trashFoldersOnVolume(home.path(), awayTrash, ::getuid()), QStringList{});
    // A data folder moved to the other file system through a link: its Trash lies there.
    const QString linkedData = home.filePath(QStringLiteral("data"));
    QVERIFY(QFile::link(other.path(), linkedData));
    QCOMPARE(trashFoldersOnVolume(home.path(), linkedData + QStringLiteral("/Trash"), ::getuid()), QStringList{});
    // Watching the other file system: the Trash through the link and its own at its top.
    QCOMPARE(trashFoldersOnVolume(other.path(), linkedData + QStringLiteral("/Trash"), ::getuid()),
             (QStringList{linkedData + QStringLiteral("/Trash"), volumeTrash}));
    // The home's Trash is left out in turn, while the one at the top of the watched file system is
    // found without being passed in.
    QCOMPARE(trashFoldersOnVolume(other.path(), homeTrash, ::getuid()), QStringList{volumeTrash});

    // What is read there is what lies there.
    writeFile(homeTrash + QStringLiteral("/files/here"), 100'000);
    writeFile(volumeTrash + QStringLiteral("/files/there"), 300'000);
    TrashUsage usage([](int fd) { return allocatedBytesBelow(fd); });
    // Nothing belongs to this volume under these arguments, so the 100'000 bytes in homeTrash must
    // not appear.
    QCOMPARE(usage.bytesIn(trashFoldersOnVolume(home.path(), awayTrash, ::getuid())), 0);
    // Only the 300'000-byte file counts. No info folder was made in this Trash, which must not
    // disturb the reading.
    QCOMPARE(usage.bytesIn(trashFoldersOnVolume(other.path(), homeTrash, ::getuid())),
             allocatedOf(volumeTrash + QStringLiteral("/files/there")));
}

void TestTrashUsage::homeTrashFolder_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("expected");
    // Plain character pointers keep the table short; the loop below turns them into the QString
    // columns. An empty dataHome stands for a variable that is not set.
    struct Row {
        const char* sentence;
        const char* home;
        const char* dataHome;
        const char* expected;
    };
    const Row rows[] = {
        {"in the home", "/home/ada", "", "/home/ada/.local/share/Trash"},
        {"in the home, written with a slash", "/home/ada/", "", "/home/ada/.local/share/Trash"},
        {"moved by XDG_DATA_HOME", "/home/ada", "/data/ada", "/data/ada/Trash"},
        {"moved, written with a slash", "/home/ada", "/data/ada/", "/data/ada/Trash"},
        {"a relative XDG_DATA_HOME is ignored", "/home/ada", "data", "/home/ada/.local/share/Trash"},
        {"no home, no data folder", "", "", ""},
    };
    for (const Row& row : rows)
        QTest::newRow(row.sentence) << QString::fromUtf8(row.home) << QString::fromUtf8(row.dataHome)
                                    << QString::fromUtf8(row.expected);
}

void TestTrashUsage::homeTrashFolder() {
    QFETCH(QString, home);
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    // As with the volume's folders, :: reaches the free function past the slot of the same name.
    QCOMPARE(::homeTrashFolder(home, dataHome), expected);
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTrashUsage)
#include "tst_trashusage.moc"
