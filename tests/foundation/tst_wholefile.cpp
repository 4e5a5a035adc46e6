// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmallFileSystem.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives replaceFileWhole() against real files, nearly full file systems and files of other users,
// and checks the returned code, the bytes and the folder's entries. Cases that need another user
// or a private mount start this same program again through setpriv or unshare. The variable
// HALVORY_TEST_CHILD then sends main() into one of the two child functions, which print their
// result to standard output for the parent to compare. HOME is set before the first test and
// passed to each child, since it decides where a link may lead. The declaration below lets the
// file system's kind be a column in the test tables.
Q_DECLARE_METATYPE(SmallFileSystem::Kind)

namespace {

// Ownership is set by these numbers while the child is started by the names nobody and nogroup, so
// both must mean the same account on the system that runs the tests.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Shared by both sides: the child writes this text and the parent compares the file with it.
const QByteArray kNewText = "[General]\ndidSetupLogin=true\n";
const QByteArray kPasswd = "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n";

// The mode is set with chmod after the folder exists, because mkpath's result is subject to the
// umask. The owner's number is used for the group too, and giving a folder to someone else needs
// root. An existing folder is accepted and adjusted.
bool makeFolder(const QString& path, uid_t owner, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

bool makeFile(const QString& path, const QByteArray& text, uid_t owner, mode_t mode = 0644) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    // Closing flushes the buffered text before the owner and mode change.
    file.close();
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

// What the child found: the code replaceFileWhole() returned, as it printed it.
int childCode(QProcess& child) {
    // 1000 stands for a child that did not start, ran longer than 60 seconds, crashed or exited
    // with an error; 1001 stands for output that is not a number. Neither is 0, so a broken run
    // cannot pass for a successful replacement.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return 1000;
    bool ok = false;
    const int code = child.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? code : 1001;
}

// As a child: replaces the file at `path` by kNewText and prints the code.
int replaceAsChild(const QString& path) {
    // The code travels in the output and the exit status stays 0 even for a refusal, because
    // childCode() takes any other status as a failed run.
    std::printf("%d\n", replaceFileWhole(path, kNewText));
    return 0;
}

// As root in a mount namespace of its own: a tmpfs on `scratch`/etc holds a password file of
// root's, and the preference file in the home folder `scratch`/home is a link to it. Prints the
// code and whether the password file is still byte for byte what it was, and alone in its folder.
int replaceSystemFileAsChild(const QString& scratch) {
    const QByteArray etc = QFile::encodeName(scratch + QStringLiteral("/etc"));
    // The order matters: making all mounts private first keeps the tmpfs mounted next from
    // spreading to other namespaces. That holds only in a mount namespace of the process's own, so
    // this must be started through unshare.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("fake-etc", etc.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
        std::printf("no private tmpfs: %s\n", std::strerror(errno));
        return 1;
    }
    const QString passwd = QFile::decodeName(etc) + QStringLiteral("/passwd");
    if (!makeFile(passwd, kPasswd, 0)) {
        std::printf("no password file\n");
        return 1;
    }
    // The link is created outside the tmpfs, in the folder the parent prepared, so it is still
    // there after the child and its mount are gone.
    const QString link = scratch + QStringLiteral("/home/.config/halvory/halvory.conf");
    if (!QFile::link(passwd, link)) {
        std::printf("no link\n");
        return 1;
    }
    const int code = replaceFileWhole(link, kNewText);
    // Hidden and system entries are included, so a temporary with a leading dot would be seen next
    // to the password file.
    const bool alone =
        QDir(QFile::decodeName(etc)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ==
        QStringList{QStringLiteral("passwd")};
    // The parent expects the refusal's code followed by 1. A 0 means that the password file
    // changed or that something was left beside it.
    std::printf("%d %d\n", code, fileBytes(passwd) == kPasswd && alone ? 1 : 0);
    return 0;
}

} // namespace

// Replacing a file whole or not at all, on a real file system that the test fills itself.
class TestWholeFile : public QObject {
    Q_OBJECT

    // The home folder of this process, where a symlink may lead even for root.
    QTemporaryDir home_;

    // A child that replaces `path` as the user nobody; the code it got, or 1000 and above.
    static int replaceAsNobody(const QString& path, const QString& home) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Selects the branch in main(); the variable is set in the child's environment only, so
        // this process keeps running tests.
        env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("replace"));
        env.insert(QStringLiteral("HOME"), home);
        child.setProcessEnvironment(env);
        // Messages from setpriv appear in the test log, while standard output stays free for the
        // one number that childCode() parses.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Dropping the extra groups matters, since the child would otherwise keep root's and might
        // get access through them. The path becomes the child's only argument, which main() checks
        // for. The test program itself must be reachable and executable for nobody.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(), path});
        return childCode(child);
    }

    static QStringList entriesOf(const QString& folder) {
        // Hidden entries are included because the temporaries begin with a dot. Sorting by name
        // makes two listings comparable.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    static void writeFile(const QString& path, const QByteArray& text, mode_t mode = 0644) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
        file.close();
        // Set explicitly so that the mode does not depend on the umask.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    static mode_t modeOf(const QString& path) {
        // stat follows links, so for a link this is the target's mode. The mask drops the file
        // type and keeps the permission bits: 0100600 becomes 0600.
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }

private slots:
    // Qt Test calls this before the first test. Tests that link to files put them below home_, so
    // HOME has to point there before any replacement runs.
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("HOME", QFile::encodeName(home_.path()));
    }

    void aTextThatDoesNotFitLeavesTheOldFileAsItWas_data() {
        QTest::addColumn<SmallFileSystem::Kind>("kind");
        QTest::addColumn<QByteArray>("old"); // null: no file yet
        QTest::addColumn<int>("newBlocks");
        // Runs the same four cases on both kinds of file system, eight rows in all, with the kind
        // in front of the row's name.
        for (const auto& [kind, name] :
             {std::pair{SmallFileSystem::Kind::tmpfs, "tmpfs"}, std::pair{SmallFileSystem::Kind::ext4, "ext4"}}) {
            const QByteArray fs = QByteArray(name) + ": ";
            QTest::newRow(fs + "a file of a few lines, two blocks of new text")
                << kind << QByteArray("[General]\nyellowGB=120\nredGB=60\n") << 2;
            QTest::newRow(fs + "a file of a few lines, much new text")
                << kind << QByteArray("[General]\nyellowGB=120\n") << 20;
            // An empty array made from "" is not null, while the default-constructed one in the
            // next row is. The test tells "an empty file" from "no file" by isNull() alone, so the
            // two must not be swapped.
            QTest::newRow(fs + "an empty file stays empty") << kind << QByteArray("") << 2;
            QTest::newRow(fs + "no file stays no file") << kind << QByteArray() << 2;
        }
    }
    void aTextThatDoesNotFitLeavesTheOldFileAsItWas() {
        QFETCH(SmallFileSystem::Kind, kind);
        QFETCH(QByteArray, old);
        QFETCH(int, newBlocks);
        SmallFileSystem disk(kind);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/halvory.conf");
        if (!old.isNull())
            writeFile(path, old);
        // The old file is written before this, so its blocks are already taken and exactly one
        // remains. The listing below is made after the fill and therefore contains the filler.
        QVERIFY(disk.fillToSpareBlocks(1));
        const QStringList before = entriesOf(disk.path());

        // With blocks of 4096 bytes the rows give 8192 or 81'920 bytes, in both cases more than
        // the one free block.
        const QByteArray text(newBlocks * disk.blockSize(), 'n');
        const int error = replaceFileWhole(path, text);
        QCOMPARE(error, ENOSPC);
        // An ordinary errno value is explained in the system's own words; only the refusals have
        // their own.
        QCOMPARE(systemReason(error), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        if (old.isNull())
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(fileBytes(path), old);
        QCOMPARE(entriesOf(disk.path()), before); // the temporary is gone
        // One free block, as before the attempt, shows that the failed text's space was given
        // back.
        QCOMPARE(disk.freeBlocks(), 1);
    }

    // The old file's blocks come free only after the rename, so the new text gets the one spare.
    void aTextThatFitsTheSpareBlockReplacesTheFileWhole_data() {
        QTest::addColumn<SmallFileSystem::Kind>("kind");
        QTest::newRow("tmpfs") << SmallFileSystem::Kind::tmpfs;
        QTest::newRow("ext4") << SmallFileSystem::Kind::ext4;
    }
    void aTextThatFitsTheSpareBlockReplacesTheFileWhole() {
        QFETCH(SmallFileSystem::Kind, kind);
        SmallFileSystem disk(kind);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/halvory.conf");
        // Mode 0600 differs from the 0644 a new file would usually get, so the later check can
        // tell whether the old mode was carried over.
        writeFile(path, "[General]\nyellowGB=120\n", 0600);
        QVERIFY(disk.fillToSpareBlocks(1));
        const QByteArray text = "[General]\nyellowGB=130\nredGB=65\n";
        QCOMPARE(replaceFileWhole(path, text), 0);
        QCOMPARE(fileBytes(path), text);
        QCOMPARE(modeOf(path), mode_t(0600));
        QStringList entries = entriesOf(disk.path());
        // ext4 creates this folder when it is formatted and tmpfs does not; without it both kinds
        // share one expectation.
        entries.removeAll(QStringLiteral("lost+found"));
        QCOMPARE(entries, (QStringList{QStringLiteral(".filler"), QStringLiteral("halvory.conf")}));
    }

    void aReadOnlyFileSystemRefusesAndKeepsTheFile() {
        SmallFileSystem disk;
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/halvory.conf");
        writeFile(path, "[General]\nredGB=60\n");
        // The file has to be written before the remount, since nothing can be changed afterwards.
        QCOMPARE(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                 0);
        QCOMPARE(replaceFileWhole(path, "[General]\nredGB=61\n"), EROFS);
        QCOMPARE(fileBytes(path), QByteArray("[General]\nredGB=60\n"));
    }

    void aNewFileGetsTheUsualModeLessTheUmask() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("new.desktop"));
        // The umask belongs to the whole process, so it is put back before the first check, which
        // would leave the function on failure. With 022 the usual 0666 becomes 0644.
        const mode_t mask = ::umask(022);
        const int error = replaceFileWhole(path, "x");
        ::umask(mask);
        QCOMPARE(error, 0);
        QCOMPARE(modeOf(path), mode_t(0644));
    }

    // Dotfiles kept elsewhere in the home and linked in stay linked.
    void aSymlinkIsFollowedAndKept() {
        // The folder is made below home_, because a link that leads out of the home folder is
        // refused.
        QTemporaryDir folder(home_.filePath(QStringLiteral("XXXXXX")));
        const QString target = folder.filePath(QStringLiteral("dotfiles/halvory.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        writeFile(target, "old");
        const QString link = folder.filePath(QStringLiteral("halvory.conf"));
        QVERIFY(QFile::link(target, link));
        QCOMPARE(replaceFileWhole(link, "new"), 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileBytes(target), QByteArray("new"));
    }

    void aFolderInTheFilesPlaceIsRefused() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("halvory.conf"));
        // The inner folder makes the place non-empty, so its survival shows that nothing was
        // removed to make room.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QCOMPARE(replaceFileWhole(path, "x"), EISDIR);
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
        QByteArray text;
        QCOMPARE(readWholeFile(path, &text), EISDIR);
    }

    // Run as an ordinary user (nobody): what stands at the file's path, or where its symlink
    // leads, is replaced only when it is that user's own regular file, and through a link only in a
    // folder of theirs that nobody else may write to. Everything else stays byte for byte.
    void onlyTheUsersOwnFilesAreReplaced_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("expected");
        // A link that is refused and a file that is refused have different codes, so each row also
        // pins which check answers. 0 means the text was replaced.
        QTest::newRow("a link to a file of another user in a folder of one's own is refused")
            << "link to root's file" << int(kRefusedLinkToAnotherUsersFile);
        QTest::newRow("a link into a folder of another user that anyone may write to is refused")
            << "link into root's open folder" << int(kRefusedLinkToAnotherUsersFolder);
        QTest::newRow("a link into a folder of one's own that the group may write to is refused")
            << "link into a group folder" << int(kRefusedLinkToSharedFolder);
        QTest::newRow("a link to a named pipe is refused") << "link to a pipe" << int(kRefusedLinkToNoRegularFile);
        QTest::newRow("a file of another user in one's own folder is refused")
            << "root's file" << int(kRefusedFileOfAnotherUser);
        QTest::newRow("a named pipe in the file's place is refused") << "pipe" << int(kRefusedNotARegularFile);
        QTest::newRow("a link to a file of one's own in a private folder: the target is replaced")
            << "link to one's own file" << 0;
        QTest::newRow("a link that leads nowhere yet: the file takes the link's place") << "dangling link" << 0;
    }
    void onlyTheUsersOwnFilesAreReplaced() {
        QFETCH(QString, setup);
        QFETCH(int, expected);
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root and setpriv (util-linux) to run as another user");
        QTemporaryDir scratch;
        // A temporary folder is open to its owner only, here root; without this the child could
        // not even reach its home.
        QVERIFY(::chmod(QFile::encodeName(scratch.path()).constData(), 0755) == 0);
        const QString home = scratch.filePath(QStringLiteral("home"));
        const QString config = home + QStringLiteral("/.config/halvory");
        const QString path = config + QStringLiteral("/halvory.conf");
        QVERIFY(makeFolder(home, kNobody, 0700));
        QVERIFY(makeFolder(home + QStringLiteral("/.config"), kNobody, 0700));
        QVERIFY(makeFolder(config, kNobody, 0700));

        // The file the link leads to, or the file itself; its folder.
        QString target;
        const QByteArray old = "[General]\nyellowGB=120\n";
        if (setup == QLatin1String("link to root's file")) {
            // The folder meets all the conditions and only the file's owner is wrong, so the
            // refusal must come from the owner.
            QVERIFY(makeFolder(home + QStringLiteral("/dotfiles"), kNobody, 0755));
            target = home + QStringLiteral("/dotfiles/halvory.conf");
            QVERIFY(makeFile(target, old, 0));
        } else if (setup == QLatin1String("link into root's open folder")) {
            // Folder and file are writable for everyone, so the system's permissions would let
            // nobody write there; the refusal has to come from the check of the folder's owner.
            QVERIFY(makeFolder(scratch.filePath(QStringLiteral("theirs")), 0, 0777));
            target = scratch.filePath(QStringLiteral("theirs/halvory.conf"));
            QVERIFY(makeFile(target, old, 0, 0666));
        } else if (setup == QLatin1String("link into a group folder")) {
            // Mode 0775 differs from the accepted 0755 only in the group's write bit, and the file
            // is the user's own.
            QVERIFY(makeFolder(home + QStringLiteral("/shared"), kNobody, 0775));
            target = home + QStringLiteral("/shared/halvory.conf");
            QVERIFY(makeFile(target, old, kNobody));
        } else if (setup == QLatin1String("link to a pipe") || setup == QLatin1String("pipe")) {
            QVERIFY(makeFolder(home + QStringLiteral("/dotfiles"), kNobody, 0755));
            target = setup == QLatin1String("pipe") ? path : home + QStringLiteral("/dotfiles/halvory.conf");
            // Opening a pipe can block until someone opens the other end. A child stuck there
            // would run into the 60-second limit and report 1000 and not the expected refusal.
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
            QCOMPARE(::chown(QFile::encodeName(target).constData(), kNobody, kNogroup), 0);
        } else if (setup == QLatin1String("root's file")) {
            target = path;
            // Mode 0666 lets the user write to the file, so a plain write would succeed; its owner
            // alone is the reason for the refusal.
            QVERIFY(makeFile(target, old, 0, 0666));
        } else if (setup == QLatin1String("link to one's own file")) {
            QVERIFY(makeFolder(home + QStringLiteral("/dotfiles"), kNobody, 0700));
            target = home + QStringLiteral("/dotfiles/halvory.conf");
            QVERIFY(makeFile(target, old, kNobody, 0600));
        } else if (setup == QLatin1String("dangling link")) {
            QVERIFY(makeFolder(home + QStringLiteral("/dotfiles"), kNobody, 0700));
            // The target is deliberately not created, though its folder exists and is private.
            target = home + QStringLiteral("/dotfiles/halvory.conf");
        }
        const bool viaLink = target != path;
        if (viaLink) {
            QVERIFY(QFile::link(target, path));
            // lchown changes the link itself; chown would follow it and give away the target,
            // which would undo the cases with a file of root's.
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), kNobody, kNogroup), 0);
        }
        const bool pipe = setup.contains(QLatin1String("pipe"));
        // Both listings are made before the child runs, so a temporary left in either folder would
        // show as a difference.
        const QStringList configBefore = entriesOf(config);
        const QStringList targetFolderBefore = entriesOf(QFileInfo(target).path());

        QCOMPARE(replaceAsNobody(path, home), expected);

        if (setup == QLatin1String("dangling link")) {
            // The path is now a regular file with the new text, and nothing was created where the
            // link pointed.
            QVERIFY(!QFileInfo(path).isSymLink());
            QCOMPARE(fileBytes(path), kNewText);
            QVERIFY(!QFileInfo::exists(target));
            return;
        }
        // A link that could be followed must still be a link afterwards, and a plain path must not
        // have become one, whether the text was replaced or refused.
        QCOMPARE(QFileInfo(path).isSymLink(), viaLink);
        if (pipe) {
            struct stat st {};
            // The pipe is checked by its type only, since reading it could block.
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else {
            QCOMPARE(fileBytes(target), expected == 0 ? kNewText : old);
        }
        if (expected != 0) {
            QCOMPARE(entriesOf(config), configBefore);
            QCOMPARE(entriesOf(QFileInfo(target).path()), targetFolderBefore);
        }
    }

    // Root owns every system file; a file of another user in root's own folder is still theirs.
    void asRootAFileOfAnotherUserIsLeftAlone() {
        if (::geteuid() != 0)
            QSKIP("needs root");
        QTemporaryDir folder(home_.filePath(QStringLiteral("XXXXXX")));
        const QString path = folder.filePath(QStringLiteral("halvory.conf"));
        // Root could write here whatever the mode, so only the comparison of owners can protect
        // the file.
        QVERIFY(makeFile(path, "theirs", kNobody, 0666));
        QCOMPARE(replaceFileWhole(path, kNewText), int(kRefusedFileOfAnotherUser));
        QCOMPARE(fileBytes(path), QByteArray("theirs"));
        QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("halvory.conf")});
    }

    // A config folder linked into a folder of another user's that anyone may write to: no file
    // is made there, whether one is there or not.
    void aFolderLinkedIntoAnotherUsersFolderTakesNoFile_data() {
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("no file there yet") << false;
        QTest::newRow("a file of one's own there") << true;
    }
    void aFolderLinkedIntoAnotherUsersFolderTakesNoFile() {
        QFETCH(bool, fileThere);
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir scratch;
        const QString theirs = scratch.filePath(QStringLiteral("theirs"));
        QVERIFY(makeFolder(theirs, kNobody, 0777));
        // In the second row the file belongs to root, the user running the test, so its owner is
        // no reason to refuse and the folder's owner has to be.
        if (fileThere)
            QVERIFY(makeFile(theirs + QStringLiteral("/halvory.conf"), "old", 0));
        QVERIFY(QFile::link(theirs, scratch.filePath(QStringLiteral("halvory"))));
        const QStringList before = entriesOf(theirs);
        // The link is a folder in the middle of the path and not its last part, which is why this
        // has a code of its own, apart from those for linked files.
        QCOMPARE(replaceFileWhole(scratch.filePath(QStringLiteral("halvory/halvory.conf")), kNewText),
                 int(kRefusedFolderOfAnotherUser));
        QCOMPARE(entriesOf(theirs), before);
        if (fileThere)
            QCOMPARE(fileBytes(theirs + QStringLiteral("/halvory.conf")), QByteArray("old"));
    }

    // Root with its preference file a link to the password file (a stand-in on a tmpfs, in a mount
    // namespace of the child's own): the password file stays as it was.
    void asRootALinkToASystemFileIsLeftAlone() {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("needs root and unshare (util-linux) for a mount namespace");
        QTemporaryDir scratch;
        const QString home = scratch.filePath(QStringLiteral("home"));
        QVERIFY(makeFolder(home + QStringLiteral("/.config/halvory"), 0, 0700));
        // The mount point has to exist before the child mounts its tmpfs over it.
        QVERIFY(makeFolder(scratch.filePath(QStringLiteral("etc")), 0, 0755));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("replace-system-file"));
        env.insert(QStringLiteral("HOME"), home);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // unshare gives the child its own mount namespace, so the tmpfs disappears with it and
        // needs no unmounting here.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QCoreApplication::applicationFilePath(), scratch.path()});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput().trimmed();
        // When the child cannot set up its mount or files it prints a sentence in place of the two
        // numbers, and the comparison then shows that sentence as the reason.
        QCOMPARE(out, QByteArray::number(int(kRefusedLinkOutOfHome)) + " 1");
        // The link stays (leading nowhere out here, where the tmpfs is not mounted), and alone.
        QVERIFY(QFileInfo(home + QStringLiteral("/.config/halvory/halvory.conf")).isSymLink());
        // QDir::System is needed because the link leads nowhere at this point, and QDir leaves
        // broken links out of a listing without it.
        QCOMPARE(QDir(home + QStringLiteral("/.config/halvory"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("halvory.conf")});
    }

    // The failed-save alert names the reason: each refusal has words of its own.
    void eachRefusalHasAReasonOfItsOwn() {
        QStringList reasons;
        for (const int code : {kRefusedFileOfAnotherUser, kRefusedNotARegularFile, kRefusedLinkToAnotherUsersFile,
                               kRefusedLinkToAnotherUsersFolder, kRefusedLinkToSharedFolder, kRefusedLinkOutOfHome,
                               kRefusedLinkToNoRegularFile, kRefusedFolderOfAnotherUser}) {
            const QString reason = systemReason(code);
            QVERIFY(!reason.isEmpty());
            QVERIFY2(!reasons.contains(reason), qPrintable(reason));
            // The C library answers numbers it does not know with such a text, so a code without a
            // sentence of its own would be caught here.
            QVERIFY2(!reason.startsWith(QLatin1String("Unknown error")), qPrintable(reason));
            reasons += reason;
        }
        QCOMPARE(systemReason(kRefusedLinkToAnotherUsersFile),
                 QStringLiteral("Der Link führt zu einer Datei eines anderen Benutzers"));
    }

    // A save cut short (the process killed between making its temporary and the rename) leaves a
    // temporary; the next save of that file removes it, and nothing else.
    void leftoverTemporariesGoAtTheNextSave() {
        QTemporaryDir folder;
        QTemporaryDir outside;
        const QString path = folder.filePath(QStringLiteral("halvory.conf"));
        writeFile(path, "[General]\nyellowGB=120\n");
        // The names that go: a dot, the file's name, a dot, one to seven lowercase letters or
        // digits, and a tilde.
        const QStringList ours{QStringLiteral(".halvory.conf.1z141z3~"), QStringLiteral(".halvory.conf.0~"),
                               QStringLiteral(".halvory.conf.k3j9a~")};
        // Each name misses that pattern in one respect, such as capitals, something after the
        // tilde, eight characters, no characters, or another file's name, and must stay.
        const QStringList others{QStringLiteral(".halvory.conf.K3J9A~"),    QStringLiteral(".halvory.conf.k3j9a~.bak"),
                                 QStringLiteral(".halvory.conf.12345678~"), QStringLiteral("halvory.conf~"),
                                 QStringLiteral(".halvory.conf.~"),         QStringLiteral(".other.conf.k3j9a~")};
        // Every file holds its own name as text, so the check at the end also notices a file that
        // was kept but rewritten.
        for (const QString& name : ours + others)
            writeFile(folder.filePath(name), name.toUtf8());
        // Of our pattern, but a link (to a file elsewhere), a folder, or a file of another user.
        const QString elsewhere = outside.filePath(QStringLiteral("kept"));
        writeFile(elsewhere, "kept");
        QVERIFY(QFile::link(elsewhere, folder.filePath(QStringLiteral(".halvory.conf.link1~"))));
        // A folder whose name fits the pattern stays as well, as do the link above and the other
        // user's file below: only regular files of this user are removed.
        QVERIFY(QDir().mkdir(folder.filePath(QStringLiteral(".halvory.conf.dir1~"))));
        QStringList kept =
            others + QStringList{QStringLiteral(".halvory.conf.dir1~"), QStringLiteral(".halvory.conf.link1~")};
        if (::geteuid() == 0) {
            QVERIFY(makeFile(folder.filePath(QStringLiteral(".halvory.conf.theirs~")), "theirs", kNobody));
            kept += QStringLiteral(".halvory.conf.theirs~");
        }

        QCOMPARE(replaceFileWhole(path, kNewText), 0);

        QStringList expected = kept + QStringList{QStringLiteral("halvory.conf")};
        // Both lists are sorted by the same function, since QDir's order by name may differ from
        // that of QStringList.
        expected.sort();
        QStringList found = entriesOf(folder.path());
        found.sort();
        QCOMPARE(found, expected);
        for (const QString& name : others)
            QCOMPARE(fileBytes(folder.filePath(name)), name.toUtf8());
        // The link was neither removed nor followed, so the file it leads to is unchanged.
        QCOMPARE(fileBytes(elsewhere), QByteArray("kept"));
        QCOMPARE(fileBytes(path), kNewText);
    }

    void foldersAreMadeWithTheXdgMode() {
        QTemporaryDir folder;
        const QString deep = folder.filePath(QStringLiteral("a/b/c"));
        QCOMPARE(makeFolders(deep), 0);
        QVERIFY(QFileInfo(deep).isDir());
        // The topmost missing folder is checked, so the private mode holds for parents made on the
        // way and not just for the last folder.
        QCOMPARE(modeOf(folder.filePath(QStringLiteral("a"))), mode_t(0700));
        // A folder that is already there counts as success, so callers need not check first.
        QCOMPARE(makeFolders(deep), 0);
        writeFile(folder.filePath(QStringLiteral("file")), "x");
        // A regular file in the middle of the path is an error and is not replaced by a folder.
        QCOMPARE(makeFolders(folder.filePath(QStringLiteral("file/below"))), ENOTDIR);
    }
};

int main(int argc, char** argv) {
    // Created before the branches, because the tests later ask it for the program's path to start
    // their children.
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable("HALVORY_TEST_CHILD");
    // The children return here, before any test object exists; otherwise each would run the whole
    // suite again and start children of its own.
    if (child == QLatin1String("replace") && argc == 2)
        return replaceAsChild(QFile::decodeName(argv[1]));
    if (child == QLatin1String("replace-system-file") && argc == 2)
        return replaceSystemFileAsChild(QFile::decodeName(argv[1]));
    TestWholeFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wholefile.moc"
