// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandIns.h"

#include "Trash.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const std::chrono::milliseconds kGioLimit = std::chrono::seconds(60);

// Exit status of the child that empties a Trash without /proc when /proc could not be hidden.
constexpr int kCannotHideProc = 77;
const char* const kWithoutProc = "--remove-trash-contents-without-proc";

// The child's part: in a mount namespace of its own, with an empty file system over /proc, the
// direct removal empties the Trash at `trash`. Runs before anything starts a thread.
int removeTrashContentsWithoutProc(const char* trash) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("no-proc", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        std::fprintf(stderr, "cannot hide /proc: %s\n", std::strerror(errno));
        return kCannotHideProc;
    }
    if (access("/proc/self/fd", F_OK) == 0) {
        std::fprintf(stderr, "cannot hide /proc: /proc/self/fd is still there\n");
        return kCannotHideProc;
    }
    removeTrashContents(QFile::decodeName(trash));
    return 0;
}
} // namespace

class TrashTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString trash;
    QString outside;
    QString gio;

    // A Trash with trashed files and folders, its info files, an expunged leftover, the size
    // cache, and a trashed symlink that points at documents outside.
    void fillTrash() {
        QDir(dir.path()).removeRecursively();
        trash = dir.path() + QStringLiteral("/home/.local/share/Trash");
        outside = dir.path() + QStringLiteral("/home/Documents");
        gio = dir.path() + QStringLiteral("/tools/gio");
        QVERIFY(writeFile(outside + QStringLiteral("/thesis.txt"), "keep me"));
        QVERIFY(writeFile(dir.path() + QStringLiteral("/home/.local/share/recently-used.xbel"), "keep me too"));
        QVERIFY(writeFile(trash + QStringLiteral("/files/old report.pdf"), QByteArray(20000, 'p')));
        QVERIFY(writeFile(trash + QStringLiteral("/files/Old Folder/.hidden/deep.txt"), "deep"));
        QVERIFY(writeFile(trash + QStringLiteral("/files/.dotfile"), "dot"));
        QVERIFY(QFile::link(outside, trash + QStringLiteral("/files/Documents link")));
        for (const char* name : {"old report.pdf", "Old Folder", ".dotfile", "Documents link"})
            QVERIFY(writeFile(trash + QStringLiteral("/info/%1.trashinfo").arg(QString::fromUtf8(name)),
                              "[Trash Info]\nPath=/somewhere\nDeletionDate=2024-01-01T00:00:00\n"));
        QVERIFY(writeFile(trash + QStringLiteral("/expunged/12345/left.txt"), "half gone"));
        QVERIFY(writeFile(trash + QStringLiteral("/directorysizes"), "4096 1704067200 Old%20Folder\n"));
    }

    // The Trash's folders are there and empty; the size cache is checked by each test.
    void verifyEmptied() {
        QStringList tree = treeOf(trash);
        tree.removeOne(QStringLiteral("directorysizes"));
        QCOMPARE(tree, (QStringList{"expunged", "files", "info"}));
        QCOMPARE(QFile(outside + QStringLiteral("/thesis.txt")).size(), qint64(7));
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/home/.local/share/recently-used.xbel")));
        QVERIFY(!trashHoldsAnything(trash));
    }

private slots:
    void init() { QVERIFY(dir.isValid()); }

    void emptiesTheTrashWhateverGioDoes_data() {
        QTest::addColumn<bool>("gioExists");
        QTest::addColumn<QByteArray>("gioBody");
        QTest::addColumn<int>("gioStatus");
        QTest::newRow("gio is missing") << false << QByteArray() << 0;
        QTest::newRow("gio fails") << true << QByteArray("echo 'gio: trash:: Operation not supported' >&2") << 1;
        QTest::newRow("gio succeeds but leaves everything, as without the desktop's file system service")
            << true << QByteArray() << 0;
        QTest::newRow("gio empties only part of it") << true << QByteArray("rm -f \"$TRASH\"/info/*") << 0;
        // Without a time limit these two would block the run for ever.
        QTest::newRow("gio hangs") << true << QByteArray("sleep 100000") << 0;
        QTest::newRow("gio ends but leaves a child holding its output") << true << QByteArray("sleep 100000 &") << 0;
    }

    void emptiesTheTrashWhateverGioDoes() {
        QFETCH(bool, gioExists);
        QFETCH(QByteArray, gioBody);
        QFETCH(int, gioStatus);
        fillTrash();
        if (gioExists)
            QVERIFY(writeTool(gio, "TRASH='" + QFile::encodeName(trash) + "'\n" + gioBody, gioStatus));
        QVERIFY(trashHoldsAnything(trash));

        emptyTrash(trash, gio,
                   QTest::currentDataTag() == QByteArray("gio hangs") ? std::chrono::seconds(2) : kGioLimit);
        verifyEmptied();
        QVERIFY(!QFile::exists(trash + QStringLiteral("/directorysizes")));
        if (gioExists)
            QCOMPARE(toolArguments(gio), (QStringList{"trash", "--empty"}));
    }

    // gio knows no bounds: it may only follow a removal that left nothing here, and then finds
    // only the Trash on the other mounts to empty.
    void gioIsAskedOnlyOnceThisTrashIsEmpty_data() {
        QTest::addColumn<bool>("protectedInside");
        QTest::newRow("all of it went: gio is asked") << false;
        QTest::newRow("a protected folder in files/ stayed: gio is not asked") << true;
    }
    void gioIsAskedOnlyOnceThisTrashIsEmpty() {
        QFETCH(bool, protectedInside);
        fillTrash();
        // As gio would behave through a bind mount in the Trash: everything goes.
        QVERIFY(writeTool(gio, "rm -rf '" + QFile::encodeName(trash) + "'/files/*"));
        const QString kept = trash + QStringLiteral("/files/Old Folder");
        WalkBounds bounds;
        if (protectedInside) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(kept).constData(), &st) == 0);
            bounds.barriers.emplace_back(st.st_dev, st.st_ino);
        }
        const int fd = ::open(QFile::encodeName(trash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const RemovalCount count = emptyTrash(fd, gio, kGioLimit, bounds);
        ::close(fd);
        QCOMPARE(toolRan(gio), !protectedInside);
        QCOMPARE(count.skipped, protectedInside ? 1 : 0);
        QCOMPARE(QFile::exists(kept + QStringLiteral("/.hidden/deep.txt")), protectedInside);
        QVERIFY(!QFile::exists(trash + QStringLiteral("/files/old report.pdf")));
        QVERIFY(!QFile::exists(trash + QStringLiteral("/directorysizes")));
        QCOMPARE(QFile(outside + QStringLiteral("/thesis.txt")).size(), qint64(7));
    }

    void directRemovalNeverFollowsLinks() {
        fillTrash();
        // Each of the Trash's folders, and the size cache, replaced by a link to something outside.
        const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
        for (const char* name : {"files", "info", "expunged"}) {
            const QString target = elsewhere + QLatin1Char('/') + QString::fromUtf8(name);
            QVERIFY(writeFile(target + QStringLiteral("/precious.txt"), "precious"));
            QVERIFY(QDir(trash + QLatin1Char('/') + QString::fromUtf8(name)).removeRecursively());
            QVERIFY(QFile::link(target, trash + QLatin1Char('/') + QString::fromUtf8(name)));
        }
        QVERIFY(writeFile(elsewhere + QStringLiteral("/sizes"), "precious"));
        QVERIFY(QFile::remove(trash + QStringLiteral("/directorysizes")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/sizes"), trash + QStringLiteral("/directorysizes")));
        const QStringList before = treeOf(elsewhere);

        emptyTrash(trash, gio, kGioLimit);
        QCOMPARE(treeOf(elsewhere), before);
        QVERIFY(!QFileInfo(trash + QStringLiteral("/directorysizes")).isSymLink()); // the link itself went
    }

    void aTrashThatIsALinkIsEmptiedWhereItPoints() {
        fillTrash();
        const QString real = dir.path() + QStringLiteral("/home/big-disk/Trash");
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/home/big-disk")));
        QVERIFY(QDir().rename(trash, real));
        QVERIFY(QFile::link(real, trash));
        removeTrashContents(trash);
        QVERIFY(QFileInfo(trash).isSymLink());
        QCOMPARE(treeOf(real), (QStringList{"expunged", "files", "info"}));
        QCOMPARE(QFile(outside + QStringLiteral("/thesis.txt")).size(), qint64(7));
    }

    // Some containers have no /proc. The direct removal works on the folders it opened, by their
    // descriptors, not by a path through /proc.
    void theDirectRemovalNeedsNoProc() {
        fillTrash();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWithoutProc), trash});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        if (child.exitCode() == kCannotHideProc)
            QSKIP("/proc cannot be hidden here (no private mount namespace): see the child's message above");
        QCOMPARE(child.exitCode(), 0);
        verifyEmptied();
        QVERIFY(!QFile::exists(trash + QStringLiteral("/directorysizes")));
    }

    void aMissingTrashStaysMissing() {
        fillTrash();
        QVERIFY(QDir(trash).removeRecursively());
        const QStringList before = treeOf(dir.path());
        emptyTrash(trash, gio, kGioLimit);
        QCOMPARE(treeOf(dir.path()), before);
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kWithoutProc) == 0)
        _exit(removeTrashContentsWithoutProc(argv[2])); // no exit handlers: they may want /proc
    QCoreApplication app(argc, argv);
    TrashTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_trash.moc"
