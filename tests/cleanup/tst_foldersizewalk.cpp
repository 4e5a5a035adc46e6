// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderSizeWalk.h"
#include "TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Mounting needs a mount namespace of this process alone, made before the first thread.
bool gOwnMounts = false;

// A file of `bytes` real bytes (so its blocks are allocated on any file system).
bool writeFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(64 * 1024, 'x');
    for (qint64 left = bytes; left > 0; left -= block.size())
        if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return false;
    return file.flush();
}

qint64 allocated(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

std::map<std::string, std::int64_t> byPath(const FolderSizes& sizes) {
    std::map<std::string, std::int64_t> out;
    for (const FolderSizeEntry& folder : sizes.folders)
        out[folder.path] = folder.bytes;
    return out;
}

} // namespace

// The per-folder size walk on real trees: sizes at each depth, what is left out, what stops it.
class TestFolderSizeWalk : public QObject {
    Q_OBJECT
private slots:
    void sizesAddUpAtEachDepth_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
        QTest::newRow("eight threads") << 8;
    }
    void sizesAddUpAtEachDepth() {
        QFETCH(int, threads);
        QTemporaryDir home;
        const QString h = home.path();
        QVERIFY(writeFile(h + "/a/b/c/d/e/f/deep.bin", 3 << 20)); // below the deepest kept level
        QVERIFY(writeFile(h + "/a/b/c/d/own.bin", 1 << 20));
        QVERIFY(writeFile(h + "/a/top.bin", 256 << 10));
        QVERIFY(writeFile(h + "/small/tiny.bin", 4 << 10));
        QVERIFY(writeFile(h + "/home-file.bin", 512 << 10));
        for (int i = 0; i < 300; ++i) // enough folders for the walkers to share work
            QVERIFY(writeFile(h + QStringLiteral("/many/%1/f").arg(i), 8 << 10));

        FolderSizeOptions options;
        options.maxDepth = 4;
        options.keepFrom = 64 << 10;
        options.threads = threads;
        const auto sizes = folderSizesBelow(QFile::encodeName(h).constData(), options);
        QVERIFY(sizes);
        QCOMPARE(sizes->unreadable, 0);
        const auto got = byPath(*sizes);
        const qint64 deep = allocated(h + "/a/b/c/d/e/f/deep.bin");
        const qint64 own = allocated(h + "/a/b/c/d/own.bin");
        const qint64 top = allocated(h + "/a/top.bin");
        QCOMPARE(got.at("a/b/c/d"), deep + own);
        QCOMPARE(got.at("a/b/c"), deep + own);
        QCOMPARE(got.at("a"), deep + own + top);
        QVERIFY(!got.count("a/b/c/d/e")); // deeper than kept
        QVERIFY(!got.count("small"));     // below the threshold
        QCOMPARE(sizes->folders.front().path, std::string());
        QCOMPARE(sizes->folders.front().depth, 0);
        // The home's total is what the cleanup's walker counts.
        QCOMPARE(got.at(""), *allocatedBytesBelow(QFile::encodeName(h).constData()));
        QVERIFY(got.at("many") >= 300 * (8 << 10));
        // Each folder comes after its parent.
        std::map<std::string, bool> seen;
        for (const FolderSizeEntry& folder : sizes->folders) {
            const auto slash = folder.path.rfind('/');
            if (!folder.path.empty())
                QVERIFY(seen.count(slash == std::string::npos ? std::string() : folder.path.substr(0, slash)));
            seen[folder.path] = true;
        }
    }

    // A link to a folder outside is a link, not a folder: nothing behind it counts.
    void linksOutOfTheTreeAreNotFollowed() {
        QTemporaryDir home, outside;
        QVERIFY(writeFile(outside.path() + "/big/huge.bin", 4 << 20));
        QVERIFY(writeFile(home.path() + "/mine/file.bin", 64 << 10));
        QVERIFY(QFile::link(outside.path() + "/big", home.path() + "/mine/link"));
        QVERIFY(QFile::link(outside.path() + "/big/huge.bin", home.path() + "/file-link"));
        const auto sizes = folderSizesBelow(QFile::encodeName(home.path()).constData());
        QVERIFY(sizes);
        QVERIFY2(sizes->folders.front().bytes < (1 << 20), "a symlink was followed");
        QCOMPARE(sizes->unreadable, 0);
    }

    // A tmpfs mounted inside is another file system: not entered, not counted as unreadable.
    void otherMountsAreNotEntered() {
        if (!gOwnMounts)
            QSKIP("no mount namespace of our own here (needs root)");
        QTemporaryDir home;
        QVERIFY(writeFile(home.path() + "/plain/file.bin", 64 << 10));
        const QString mountPoint = home.path() + "/mounted";
        QVERIFY(QDir().mkpath(mountPoint));
        const QByteArray target = QFile::encodeName(mountPoint);
        if (mount("halvory-test", target.constData(), "tmpfs", 0, "size=16m") != 0)
            QSKIP(
                qPrintable(QStringLiteral("tmpfs cannot be mounted: ") + QString::fromLocal8Bit(std::strerror(errno))));
        const bool written = writeFile(mountPoint + "/inside.bin", 8 << 20);
        FolderSizeOptions options;
        options.keepFrom = 1;
        const auto sizes = folderSizesBelow(QFile::encodeName(home.path()).constData(), options);
        umount2(target.constData(), MNT_DETACH);
        QVERIFY(written);
        QVERIFY(sizes);
        const auto got = byPath(*sizes);
        QVERIFY2(got.at("") < (1 << 20), "the walk entered the tmpfs");
        QVERIFY(!got.count("mounted"));
        QCOMPARE(sizes->unreadable, 0);
    }

    // Another user cannot read a folder of root's with mode 0700: the walk goes on around it and
    // counts it. Run in a child that gives up root; skipped where there is none to give up.
    void anUnreadableFolderIsSkippedAndCounted() {
        if (geteuid() != 0)
            QSKIP("needs root to hand a child to another user");
        QTemporaryDir home;
        QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0);
        QVERIFY(writeFile(home.path() + "/open/file.bin", 128 << 10));
        QVERIFY(writeFile(home.path() + "/closed/secret.bin", 2 << 20));
        for (const char* folder : {"/open", "/closed"})
            QVERIFY(::chmod(QFile::encodeName(home.path() + folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(home.path() + "/open/file.bin").constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(home.path() + "/closed").constData(), 0700) == 0);
        // Every folder above the temporary one must let the other user through.
        for (QString above = QFileInfo(home.path()).path(); above != "/"; above = QFileInfo(above).path()) {
            struct stat st {};
            if (stat(QFile::encodeName(above).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
                QSKIP("a folder above the temporary folder is closed to other users");
        }

        int pipeFds[2];
        QVERIFY(pipe(pipeFds) == 0);
        const QByteArray path = QFile::encodeName(home.path());
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(pipeFds[0]);
            long long result[3] = {-1, -1, -1};
            if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                setresuid(65534, 65534, 65534) == 0) {
                FolderSizeOptions options;
                options.threads = 1; // a forked child of a threaded process starts no threads
                if (const auto sizes = folderSizesBelow(path.constData(), options)) {
                    result[0] = sizes->folders.front().bytes;
                    result[1] = sizes->unreadable;
                    result[2] = 1;
                }
            }
            const ssize_t ignored = write(pipeFds[1], result, sizeof result);
            (void)ignored;
            _exit(0);
        }
        close(pipeFds[1]);
        long long result[3] = {};
        const ssize_t got = read(pipeFds[0], result, sizeof result);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        QCOMPARE(got, ssize_t(sizeof result));
        QCOMPARE(result[2], 1LL);
        QCOMPARE(result[1], 1LL);
        QCOMPARE(result[0], allocated(home.path() + "/open/file.bin"));
    }

    // A cancelled walk gives nothing rather than a part.
    void aCancelledWalkGivesNothing() {
        QTemporaryDir home;
        QVERIFY(writeFile(home.path() + "/x/file.bin", 64 << 10));
        CancelToken cancel;
        cancel.cancel();
        QVERIFY(!folderSizesBelow(QFile::encodeName(home.path()).constData(), {}, cancel));
        QVERIFY(folderSizesBelow(QFile::encodeName(home.path()).constData()));
    }

    void aMissingFolderGivesNothing() { QVERIFY(!folderSizesBelow("/nonexistent/halvory/folder")); }
};

int main(int argc, char** argv) {
    // Before the first thread: mounts made by the test stay in this process.
    gOwnMounts = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestFolderSizeWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foldersizewalk.moc"
