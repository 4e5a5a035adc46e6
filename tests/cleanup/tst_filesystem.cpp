// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileSystem.h"
#include "Mounts.h"
#include "RemoveContents.h"
#include "RunTool.h"
#include "TreeWalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Child processes are started with runTool: QProcess's vfork-style start leaves ThreadSanitizer
// unable to follow the threads these tests start afterwards.
std::optional<QByteArray> tool(const char* name, const QStringList& arguments) {
    // The tool is named by its absolute path, so PATH has no say in which find runs. Callers have
    // to handle an empty optional, which stands for a run without a usable listing.
    return runTool(QStringLiteral("/usr/bin/") + QLatin1String(name), arguments, std::chrono::minutes(5));
}

// System calls take bytes while Qt works with UTF-16 strings, so paths held as QString pass
// through here first. Names that are not valid UTF-8 do not survive a QString and have to stay
// QByteArray throughout, as makeOddTree keeps them.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Writes `size` bytes of real data (no holes) to a new file at the byte path `path`.
bool writeFile(const QByteArray& path, qint64 size) {
    // O_TRUNC makes the call repeatable: an existing file is emptied and written again. makeTarget
    // and the swap test both write paths that may already be there.
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool ok = true;
    // Writes whole blocks and then the remainder: 5000 bytes go out as 4096 and then 904. A size
    // of 0 never enters the loop and leaves an empty file, which still counts as success.
    for (qint64 left = size; left > 0 && ok;) {
        const qint64 n = std::min<qint64>(left, block.size());
        // A short write counts as failure and is not resumed, so true means that all the bytes
        // were accepted.
        ok = write(fd, block.constData(), n) == n;
        left -= n;
    }
    close(fd);
    return ok;
}

bool writeFile(const QString& path, qint64 size) {
    return writeFile(native(path), size);
}

// mkpath creates missing parents and also succeeds when the folder is already there, so the tests
// can call this repeatedly for the same path.
bool makeFolder(const QString& path) {
    return QDir().mkpath(path);
}

// The target is stored byte for byte and is not checked, so it may be relative, dangling or part
// of a loop. A relative target is resolved from the folder that holds the link, not from the
// current directory.
bool makeLink(const QByteArray& target, const QString& at) {
    return symlink(target.constData(), native(at).constData()) == 0;
}

// Sum of st_blocks x 512 over every entry below `folder` that is not a folder, as find(1) tells it
// without leaving the file system.
std::optional<qint64> findBytes(const QString& folder) {
    // The doubled backslash leaves the escape for find to interpret. %b is the number of 512-byte
    // blocks allocated, so holes in sparse files do not count, and a file with two hard links
    // below the folder is counted once for each name.
    const auto listing = tool("find", {folder, QStringLiteral("-xdev"), QStringLiteral("-mindepth"),
                                       QStringLiteral("1"), QStringLiteral("!"), QStringLiteral("-type"),
                                       QStringLiteral("d"), QStringLiteral("-printf"), QStringLiteral("%b\\n")});
    if (!listing)
        return std::nullopt;
    qint64 blocks = 0;
    // The output ends in a newline, so the last piece of the split is empty. toLongLong turns it
    // into 0 and the sum stays right.
    for (const QByteArray& line : listing->split('\n'))
        blocks += line.toLongLong();
    return blocks * 512;
}

// Paths of every entry below `folder`, relative to it, sorted.
QStringList entriesBelow(const QString& folder) {
    // Entries end in a NUL byte because it is the one byte that cannot occur in a path. Splitting
    // at newlines would tear the name "new\nline" from oddNames in two.
    const auto listing = tool("find", {folder, QStringLiteral("-mindepth"), QStringLiteral("1"),
                                       QStringLiteral("-printf"), QStringLiteral("%P\\0")});
    QStringList entries;
    // A failed find yields one made-up entry instead of an empty list. Otherwise a test that
    // expects an emptied folder would pass just because the listing failed.
    for (const QByteArray& entry : listing.value_or(QByteArray("<find failed>")).split('\0'))
        if (!entry.isEmpty())
            entries.append(QFile::decodeName(entry));
    // find reports entries in directory order, which differs between file systems. Expected lists
    // in the tests therefore have to be written in sorted order too.
    entries.sort();
    return entries;
}

// Every file and folder below `folder` with the contents of the files: what must survive untouched.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> items;
    // Without the FollowSymlinks flag the iterator reports links but does not descend through
    // them, so loops cannot trap it and the result stays within the folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Cuts off the folder and the slash after it, so the folder has to be passed without a
        // trailing slash or the first character of each name would be lost.
        const QString relative = path.mid(folder.size() + 1);
        // Links have to be tested first: isDir and open look through a link, so a link to a folder
        // would otherwise be recorded as a folder.
        if (it.fileInfo().isSymLink())
            items.insert(relative, "-> " + native(it.fileInfo().symLinkTarget()));
        else if (it.fileInfo().isDir())
            items.insert(relative, "<folder>");
        else if (file.open(QIODevice::ReadOnly))
            items.insert(relative, file.readAll());
        else
            items.insert(relative, "<unreadable>");
    }
    return items;
}

// A folder of documents: what a symlink or mount inside a folder being emptied may point at.
bool makeDocuments(const QString& folder) {
    // The folder comes first because writeFile does not create parents. The set covers a nested
    // file, a hidden one and an empty one, so the loss of any kind shows up in a snapshot.
    return makeFolder(folder + QStringLiteral("/letters/2024")) &&
           writeFile(folder + QStringLiteral("/thesis.txt"), 5000) &&
           writeFile(folder + QStringLiteral("/.hidden-notes"), 300) &&
           writeFile(folder + QStringLiteral("/letters/2024/january.txt"), 70000) &&
           writeFile(folder + QStringLiteral("/letters/readme"), 0);
}

int openDescriptors() {
    // Reading /proc/self/fd opens a descriptor of its own, which is counted as well. That adds the
    // same amount to each call, so only the comparison of two results means anything. QDir::System
    // keeps entries that are neither plain files nor folders, such as pipes and sockets.
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Falls back to 65534 when the user database has no entry of that name. The id is copied out at
// once because getpwnam returns storage that a later call may overwrite.
uid_t nobodyUser() {
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

gid_t nobodyGroup() {
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_gid : 65534;
}

// Runs `work` with the rights of an ordinary user. As root (who may read anything) it runs on a
// thread whose own credentials are dropped to "nobody": the raw system calls change that one
// thread only, and threads it starts inherit them. False when the rights could not be dropped.
bool asOrdinaryUser(const std::function<void()>& work) {
    // An ordinary user already has the limited rights the work needs, so it runs on the calling
    // thread and no credentials change.
    if (geteuid() != 0) {
        work();
        return true;
    }
    bool dropped = false;
    std::thread thread([&] {
        // Both ids are looked up before any right is given up, so the lookups still run as root.
        const gid_t group = nobodyGroup();
        const uid_t user = nobodyUser();
        // The user id has to go last: once it is no longer root, the thread may not change its
        // groups any more. Setting the real, effective and saved ids together leaves no root id to
        // return to. The library wrappers would change every thread of the process, hence syscall.
        if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, group, group, group) != 0 ||
            syscall(SYS_setresuid, user, user, user) != 0)
            return;
        // Set before the work starts, so the result only tells whether the rights were dropped.
        // What the work found out comes back through the variables it captures, and these can be
        // read after the join.
        dropped = true;
        work();
    });
    thread.join();
    return dropped;
}

// A temporary folder that every user may enter. Undoes the mounts and immutable flags it made
// and restores folder modes, even when a test fails, then removes itself with rm(1), which copes
// with trees deeper than any path.
class Scratch {
public:
    Scratch() {
        // The destructor deletes the folder itself, after the mounts and flags are gone, so
        // QTemporaryDir must not try to do so as well.
        dir.setAutoRemove(false);
        // QTemporaryDir creates its folder for the owner only. Without this the thread running as
        // "nobody" could not reach anything inside, and tests of unreadable folders would fail at
        // the wrong place.
        chmod(native(dir.path()).constData(), 0755);
    }
    ~Scratch() {
        // Mounts go in reverse order, so one made inside another is released first. This has to
        // precede rm, which would otherwise delete the contents of a bind-mounted folder through
        // the mount. MNT_DETACH releases a mount even while something still uses it.
        for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
            umount2(native(*it).constData(), MNT_DETACH);
        // rm cannot delete an immutable file, not even as root, so the flags have to be cleared
        // before it runs.
        for (const QString& file : immutables)
            setImmutable(file, false);
        // Without their modes restored, rm run by an ordinary user could not list these folders
        // and would leave them behind. A folder that a test has already removed only makes chmod
        // fail, which does no harm.
        for (const QString& folder : lockedFolders)
            chmod(native(folder).constData(), 0755);
        runTool(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), QStringLiteral("--"), dir.path()},
                std::chrono::minutes(5));
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool isValid() const { return dir.isValid(); }
    // An empty relative path gives the scratch folder itself with a trailing slash.
    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    // Makes `folder` unreadable to its owner and everyone else but root.
    bool lock(const QString& folder) {
        // Recorded before the mode changes. Restoring a folder whose chmod failed costs nothing,
        // while mounts and immutable files are recorded only once they succeeded.
        lockedFolders.append(folder);
        return chmod(native(folder).constData(), 0) == 0;
    }
    bool mountTmpfs(const QString& at) {
        // A tmpfs has a device number of its own, so a walker can tell it from the surrounding
        // folder by st_dev alone. Mounting needs privileges; callers skip their test when this
        // returns false.
        if (mount("halvory-test", native(at).constData(), "tmpfs", 0, "size=4m") != 0)
            return false;
        mounts.append(at);
        return true;
    }
    bool bindMount(const QString& from, const QString& at) {
        // A bind mount keeps the device number of its source. When both ends lie in the scratch
        // folder, st_dev is the same on either side of the mount, so this is the harder case for a
        // walker that must not cross it.
        if (mount(native(from).constData(), native(at).constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mounts.append(at);
        return true;
    }
    bool makeImmutable(const QString& file) {
        if (!setImmutable(file, true))
            return false;
        immutables.append(file);
        return true;
    }

private:
    static bool setImmutable(const QString& file, bool on) {
        // O_NOFOLLOW keeps the flag from landing on the target of a link, and O_NONBLOCK keeps the
        // open from waiting if the path is a fifo.
        const int fd = open(native(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        int flags = 0;
        // The current flags are read first and only the immutable bit is changed, so whatever else
        // the file system has set on the file survives. A file system without these flags fails
        // here, and makeImmutable returns false.
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }

    QTemporaryDir dir;
    QStringList mounts;
    QStringList immutables;
    QStringList lockedFolders;
};

// A tree with what a cache holds: nested and hidden folders, files of many sizes (empty, sparse,
// several blocks), a package-like folder, symlinks to inside and outside, a fifo, a hard link.
bool makeRichTree(const QString& top, const QString& outsideFile) {
    bool ok = makeFolder(top + QStringLiteral("/a/b/c/d")) && makeFolder(top + QStringLiteral("/.hidden/inner")) &&
              makeFolder(top + QStringLiteral("/Viewer.app/Contents/MacOS")) &&
              makeFolder(top + QStringLiteral("/empty"));
    // The sizes lie on and around the 512 and 4096 byte boundaries, where rounding up to whole
    // blocks goes wrong most easily.
    const qint64 sizes[] = {0, 1, 511, 4095, 4096, 4097, 65536, 200000};
    // Numbers the files across all six folders, eight in each, from file0 to file47. The top
    // folder comes first and gets file0 (empty) to file7 (200000 bytes); the symlink and the hard
    // link made further down rely on these two names.
    int n = 0;
    for (const QString& folder :
         {QStringLiteral(""), QStringLiteral("/a"), QStringLiteral("/a/b/c/d"), QStringLiteral("/.hidden"),
          QStringLiteral("/.hidden/inner"), QStringLiteral("/Viewer.app/Contents/MacOS")})
        for (qint64 size : sizes)
            ok = ok && writeFile(top + folder + QStringLiteral("/file%1").arg(n++), size);
    ok = ok && writeFile(top + QStringLiteral("/.dotfile"), 9000) && writeFile(top + QStringLiteral("/a/.dotfile"), 3);
    const int sparse = open(native(top + QStringLiteral("/sparse")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // The file is 52428800 bytes long, but only its last three bytes are written, at offset
    // 52428797. Nearly all of it is a hole, so a walker that added up st_size instead of allocated
    // blocks would be off by about 50 MiB.
    ok = ok && sparse >= 0 && ftruncate(sparse, 50 << 20) == 0 && pwrite(sparse, "end", 3, (50 << 20) - 3) == 3;
    if (sparse >= 0)
        close(sparse);
    // Besides links to a folder, to a file, out of the tree and to nothing, this adds a fifo,
    // which would block a walker that opened it for reading, and a second name for file7.
    ok = ok && makeLink("a/b", top + QStringLiteral("/link-to-folder")) &&
         makeLink("file0", top + QStringLiteral("/link-to-file")) &&
         makeLink(native(outsideFile), top + QStringLiteral("/a/link-to-outside-file")) &&
         makeLink("nowhere", top + QStringLiteral("/.dangling")) &&
         mkfifo(native(top + QStringLiteral("/a/b/fifo")).constData(), 0644) == 0 &&
         link(native(top + QStringLiteral("/file7")).constData(),
              native(top + QStringLiteral("/a/b/hardlink")).constData()) == 0;
    return ok;
}

// Names that paths in text form tend to get wrong.
QList<QByteArray> oddNames() {
    // Two of the names are not valid UTF-8, and the ones starting with dots catch a walker that
    // skips by prefix instead of comparing with "." and ".." exactly. The name of 250 bytes leaves
    // room for the ".d" that makeOddTree appends: 252 bytes, within the usual limit of 255.
    return {"with blanks",
            " leading blank",
            "trailing blank ",
            "new\nline",
            "tab\there",
            QByteArray("\xff\xfe not utf-8"),
            QByteArray("caf\xe9"),
            "-starts-with-dash",
            "*?[glob]",
            "back\\slash",
            "quote'\"",
            QByteArray(250, 'n'),
            ".hidden with blanks",
            "..double-dot-prefix",
            "..."};
}

// For each odd name: a file of that name, and a folder of that name holding a file of that name.
bool makeOddTree(const QString& top) {
    const QByteArray base = native(top) + '/';
    // Sizes grow from name to name, 1000 then 2500 and so on up to 22000 for the fifteenth, and
    // the nested file has three times the size. Leaving out one of the larger files therefore
    // shifts the total noticeably.
    qint64 size = 1000;
    for (const QByteArray& name : oddNames()) {
        if (!writeFile(base + name, size) || mkdir((base + name + ".d").constData(), 0755) != 0 ||
            !writeFile(base + name + ".d/" + name, size * 3))
            return false;
        size += 1500;
    }
    return true;
}

// A chain of `levels` nested folders below `top`, each holding one small file; returns the bytes
// those files occupy. Built through descriptors: its paths are far longer than any path may be.
std::optional<qint64> makeDeepChain(const QString& top, int levels) {
    // Only one folder of the chain is open at a time: each round opens the child relative to its
    // parent and then closes the parent. The depth is therefore bound neither by the descriptor
    // limit nor by the length of a path.
    int fd = open(native(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    qint64 bytes = 0;
    for (int level = 0; fd >= 0 && level < levels; ++level) {
        const int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        const bool ok = file >= 0 && write(file, "data", 4) == 4 && fstat(file, &st) == 0;
        if (file >= 0)
            close(file);
        bytes += st.st_blocks * 512;
        // Any failure in this level leaves child at -1, which ends the loop after the parent is
        // closed and makes the function return nothing. A partly built chain never passes for a
        // complete one.
        const int child = ok && mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        close(fd);
        fd = child;
    }
    // After a full run fd is the innermost folder, still open. It is negative if the top could not
    // be opened or if some level failed.
    if (fd < 0)
        return std::nullopt;
    close(fd);
    return bytes;
}

// Lowers the soft limit of open descriptors for the life of the object.
class DescriptorLimit {
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without privileges. The limit holds for the whole process, and callers
    // have to check applied before they rely on it.
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        applied = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool applied = false;

private:
    rlimit saved{};
};

// The kinds of path a test hands to the functions under test. UnreadableFolder is the one that
// really is a folder, so it is not among the shared rows and is added by the folderSize test
// alone.
enum class Target { Missing, PlainFile, LinkToFile, UnreadableFolder };

} // namespace

// QTest columns need the type registered as a metatype. The macro specialises a template and has
// to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(Target)

namespace {

// The rows of the targets that are not a folder at all.
void addTargetsThatAreNoFolder() {
    QTest::addColumn<Target>("target");
    QTest::newRow("a folder that does not exist") << Target::Missing;
    QTest::newRow("a plain file") << Target::PlainFile;
    QTest::newRow("a symlink to a plain file") << Target::LinkToFile;
}

// Makes `target` at `path` in `scratch`; a symlink points at "file" beside it.
bool makeTarget(Scratch& scratch, Target target, const QString& path) {
    switch (target) {
    case Target::Missing:
        // Nothing is made, and that is the wanted state, so it counts as success.
        return true;
    case Target::PlainFile:
        return writeFile(path, 5000);
    case Target::LinkToFile:
        // The link target is the bare name "file", so the path has to lie directly in the scratch
        // folder. Writing "file" again where a test has already made it gives the same contents.
        return writeFile(scratch.path(QStringLiteral("file")), 5000) && makeLink("file", path);
    case Target::UnreadableFolder:
        // The inner file has to be written before the lock, since an ordinary user could not
        // create it afterwards.
        return makeFolder(path) && writeFile(path + QStringLiteral("/inside"), 5000) && scratch.lock(path);
    }
    return false;
}

} // namespace

// QtTest runs each private slot as a test and takes the rows for a slot from the one with the same
// name and the suffix _data. Tests that touch the disk build their own Scratch, so they do not
// depend on each other's order. Expected sizes come from find or lstat rather than from the code
// under test.
class FileSystemTest : public QObject {
    Q_OBJECT

private slots:
    void pathExistsTellsWhatIsThere_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("a file exists") << "file" << true;
        QTest::newRow("a folder exists") << "folder" << true;
        // The link points at "missing", which is never created. A check that looked through the
        // link would report false here.
        QTest::newRow("a dangling symlink exists as a link") << "dangling" << true;
        QTest::newRow("a missing name does not exist") << "missing" << false;
        QTest::newRow("an empty path does not exist") << "" << false;
    }

    void pathExistsTellsWhatIsThere() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        Scratch scratch;
        QVERIFY(writeFile(scratch.path(QStringLiteral("file")), 10));
        QVERIFY(makeFolder(scratch.path(QStringLiteral("folder"))));
        QVERIFY(makeLink("missing", scratch.path(QStringLiteral("dangling"))));
        // An empty name is passed on as an empty path. Going through scratch.path would turn it
        // into the scratch folder, which does exist.
        QCOMPARE(pathExists(name.isEmpty() ? QString() : scratch.path(name)), exists);
    }

    void folderSizeIsAbsentWhenTheFolderCannotBeListed_data() {
        addTargetsThatAreNoFolder();
        // The shared rows come first because they also declare the column that this row fills.
        QTest::newRow("a folder that may not be read") << Target::UnreadableFolder;
    }

    void folderSizeIsAbsentWhenTheFolderCannotBeListed() {
        QFETCH(Target, target);
        Scratch scratch;
        const QString path = scratch.path(QStringLiteral("target"));
        QVERIFY(makeTarget(scratch, target, path));
        // Starts with a value, so the comparison can only succeed if folderSize ran and returned
        // nothing.
        std::optional<std::int64_t> size = 1;
        QVERIFY(asOrdinaryUser([&] { size = folderSize(path); }));
        QCOMPARE(size, std::nullopt);
    }

    void folderSizeOfAnEmptyFolderIsZero() {
        Scratch scratch;
        QVERIFY(makeFolder(scratch.path(QStringLiteral("empty"))));
        // Zero and absent are different answers: an empty folder was listed and holds nothing,
        // while a folder that cannot be listed has no size at all.
        QCOMPARE(folderSize(scratch.path(QStringLiteral("empty"))), std::optional<std::int64_t>(0));
    }

    void folderSizeCountsEveryEntryBelowTheFolder() {
        Scratch scratch;
        QVERIFY(writeFile(scratch.path(QStringLiteral("outside-file")), 1 << 20));
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeRichTree(top, scratch.path(QStringLiteral("outside-file"))));
        const auto expected = findBytes(top);
        // Guards against comparing two wrong but equal sums. The numbered files alone make 278336
        // bytes per folder and 1670016 in six folders, so a total of a million or less means that
        // the tree is incomplete.
        QVERIFY(expected && *expected > 1000000);
        const int descriptors = openDescriptors();
        QCOMPARE(folderSize(top), expected);
        // An unchanged count shows that the walk closed every descriptor it opened.
        QCOMPARE(openDescriptors(), descriptors);
    }

    void folderSizeCountsHiddenEntriesAndPackageContents() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/.config/Viewer.app/Contents")));
        QVERIFY(writeFile(top + QStringLiteral("/.config/Viewer.app/Contents/Info.plist"), 8192));
        QVERIFY(writeFile(top + QStringLiteral("/.cache-index"), 4096));
        struct stat first {
        }, second{};
        QCOMPARE(lstat(native(top + QStringLiteral("/.config/Viewer.app/Contents/Info.plist")).constData(), &first), 0);
        QCOMPARE(lstat(native(top + QStringLiteral("/.cache-index")).constData(), &second), 0);
        // Folders themselves take up blocks too, but only the two files are expected in the sum.
        QCOMPARE(folderSize(top), std::optional<std::int64_t>((first.st_blocks + second.st_blocks) * 512));
    }

    void folderSizeCountsAnUnreadableSubfolderAsZero() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/open/deeper")));
        QVERIFY(makeFolder(top + QStringLiteral("/closed/inner")));
        QVERIFY(writeFile(top + QStringLiteral("/open/a"), 10000));
        QVERIFY(writeFile(top + QStringLiteral("/open/deeper/b"), 30000));
        QVERIFY(writeFile(top + QStringLiteral("/closed/c"), 50000));
        QVERIFY(writeFile(top + QStringLiteral("/closed/inner/d"), 70000));
        QVERIFY(writeFile(top + QStringLiteral("/zz-after"), 5000));
        // Both sums are taken before the lock, because find run by an ordinary user could not look
        // into the closed folder afterwards.
        const auto all = findBytes(top);
        const auto closed = findBytes(top + QStringLiteral("/closed"));
        QVERIFY(all && closed && *closed > 0);
        QVERIFY(scratch.lock(top + QStringLiteral("/closed")));
        std::optional<std::int64_t> size;
        QVERIFY(asOrdinaryUser([&] { size = folderSize(top); }));
        // Everything below the closed folder is missing from the result and everything beside it
        // is present, so an unreadable subfolder neither ends the walk nor makes the whole size
        // absent.
        QCOMPARE(size, std::optional<std::int64_t>(*all - *closed));
    }

    void folderSizeDoesNotFollowSymlinks() {
        Scratch scratch;
        QVERIFY(makeDocuments(scratch.path(QStringLiteral("documents"))));
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top));
        QVERIFY(makeLink(native(scratch.path(QStringLiteral("documents"))), top + QStringLiteral("/documents")));
        QVERIFY(makeLink("loop-b", top + QStringLiteral("/loop-a")));
        QVERIFY(makeLink("loop-a", top + QStringLiteral("/loop-b")));
        QVERIFY(makeLink("..", top + QStringLiteral("/up")));
        QVERIFY(makeLink(".", top + QStringLiteral("/self")));
        QCOMPARE(folderSize(top), findBytes(top));
        // Five links take at most a few blocks. The documents hold over 75000 bytes, so following
        // that link even once would exceed the bound of 16384.
        QVERIFY(*folderSize(top) < 4096 * 4);
    }

    void folderSizeHandlesOddNames() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top));
        QVERIFY(makeOddTree(top));
        const auto expected = findBytes(top);
        QVERIFY(expected && *expected > 0);
        QCOMPARE(folderSize(top), expected);
    }

    void folderSizeDoesNotEnterOtherMounts() {
        Scratch scratch;
        QVERIFY(makeDocuments(scratch.path(QStringLiteral("documents"))));
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/ram")));
        QVERIFY(makeFolder(top + QStringLiteral("/bound")));
        QVERIFY(writeFile(top + QStringLiteral("/own"), 20000));
        // Measured before anything is mounted. The -xdev option of find compares device numbers,
        // and the bind mount below has the same one as the folder around it, so find would count
        // the documents.
        const auto own = findBytes(top);
        QVERIFY(own && *own > 0);
        if (!scratch.mountTmpfs(top + QStringLiteral("/ram")))
            QSKIP(
                qPrintable(QStringLiteral("mounting is not permitted here (%1): mounts inside a folder are not tested")
                               .arg(QString::fromLocal8Bit(strerror(errno)))));
        QVERIFY(writeFile(top + QStringLiteral("/ram/in-memory"), 100000));
        QVERIFY(scratch.bindMount(scratch.path(QStringLiteral("documents")), top + QStringLiteral("/bound")));
        QCOMPARE(folderSize(top), own);
    }

    void folderSizeFromSeveralThreadsAtOnceAgrees() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        for (int folder = 0; folder < 40; ++folder)
            for (int file = 0; file < 25; ++file) {
                // Each of the 40 folders gets five subfolders with five files, 1000 files in all,
                // which gives the walks enough to do to overlap.
                const QString path = top + QStringLiteral("/f%1/g%2/h").arg(folder).arg(file % 5);
                QVERIFY(makeFolder(path));
                QVERIFY(writeFile(path + QStringLiteral("/%1").arg(file), 100 * (folder + file)));
            }
        const auto expected = findBytes(top);
        QVERIFY(expected);
        std::vector<std::optional<std::int64_t>> sizes(4);
        std::vector<std::thread> threads;
        // Each thread writes only its own element and the vector is not resized meanwhile, so no
        // lock is needed.
        for (std::size_t i = 0; i < sizes.size(); ++i)
            threads.emplace_back([&, i] { sizes[i] = folderSize(top); });
        // No check may stand between starting and joining the threads: a failing QCOMPARE returns
        // from the test, and destroying a thread that is still joinable ends the process.
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& size : sizes)
            QCOMPARE(size, expected);
    }

    void walkersGoDeeperThanTheDescriptorLimit() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top));
        // At two bytes per level the innermost path is some 10000 bytes long, beyond the 4096 that
        // Linux accepts in one call, and the depth is about twenty times the descriptor limit set
        // below.
        const auto bytes = makeDeepChain(top, 5000);
        QVERIFY(bytes && *bytes > 0);
        const int descriptors = openDescriptors();
        {
            // The limit ends with this block, before the checks that start find. A walker that
            // kept a descriptor open for each level would run out long before level 5000.
            DescriptorLimit limit(256);
            QVERIFY(limit.applied);
            QCOMPARE(folderSize(top), std::optional<std::int64_t>(*bytes));
            removeContents(top);
        }
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(entriesBelow(top), QStringList());
        QVERIFY(QFileInfo(top).isDir());
    }

    void removeContentsLeavesWhatIsNotAFolderAlone_data() { addTargetsThatAreNoFolder(); }

    void removeContentsLeavesWhatIsNotAFolderAlone() {
        QFETCH(Target, target);
        Scratch scratch;
        const QString path = scratch.path(QStringLiteral("target"));
        QVERIFY(writeFile(scratch.path(QStringLiteral("file")), 5000));
        QVERIFY(writeFile(scratch.path(QStringLiteral("sibling")), 5000));
        QVERIFY(makeTarget(scratch, target, path));
        // The listing covers the whole scratch folder, so it also shows whether the sibling or the
        // target of the link was removed, not just the path passed in.
        const QStringList before = entriesBelow(scratch.path(QString()));
        removeContents(path);
        QCOMPARE(entriesBelow(scratch.path(QString())), before);
    }

    void removeContentsEmptiesTheFolderAndKeepsIt() {
        Scratch scratch;
        QVERIFY(writeFile(scratch.path(QStringLiteral("outside-file")), 1 << 20));
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeRichTree(top, scratch.path(QStringLiteral("outside-file"))));
        // A mode that differs from what makeFolder usually gives. Together with the inode number
        // it reveals a folder that was deleted and created again instead of being emptied.
        QVERIFY(chmod(native(top).constData(), 0750) == 0);
        struct stat before {};
        QCOMPARE(stat(native(top).constData(), &before), 0);
        const int descriptors = openDescriptors();
        removeContents(top);
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(entriesBelow(top), QStringList());
        struct stat after {};
        QCOMPARE(stat(native(top).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(QFileInfo(scratch.path(QStringLiteral("outside-file"))).size(), qint64(1 << 20));
    }

    void removeContentsHandlesOddNames() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top));
        QVERIFY(makeOddTree(top));
        // Each of the 15 names gives a file, a folder and a file in that folder, 45 entries. This
        // makes sure there was something to remove before the emptiness is checked.
        QCOMPARE(entriesBelow(top).size(), oddNames().size() * 3);
        removeContents(top);
        QCOMPARE(entriesBelow(top), QStringList());
    }

    // Symlinks to documents outside, to the parent, to the root, and in loops: only links go.
    void removeContentsNeverFollowsASymlinkOutOfTheFolder() {
        Scratch scratch;
        const QString documents = scratch.path(QStringLiteral("documents"));
        QVERIFY(makeDocuments(documents));
        const auto kept = snapshot(documents);
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/sub")));
        QVERIFY(writeFile(top + QStringLiteral("/sub/cache"), 1000));
        QVERIFY(makeLink(native(documents), top + QStringLiteral("/documents")));
        QVERIFY(makeLink(native(documents) + "/", top + QStringLiteral("/sub/documents-with-slash")));
        QVERIFY(makeLink(native(documents + QStringLiteral("/thesis.txt")), top + QStringLiteral("/thesis.txt")));
        // Seen from the sub folder this leads through the link top/documents and so reaches the
        // real documents by way of two links.
        QVERIFY(makeLink("../documents/letters", top + QStringLiteral("/sub/relative")));
        QVERIFY(makeLink("..", top + QStringLiteral("/up")));
        QVERIFY(makeLink("/", top + QStringLiteral("/root")));
        QVERIFY(makeLink("loop-b", top + QStringLiteral("/loop-a")));
        QVERIFY(makeLink("loop-a", top + QStringLiteral("/loop-b")));
        QVERIFY(makeLink("self", top + QStringLiteral("/self")));
        // A hard link is no link to follow but a second name of the same file. Removing it has to
        // leave the document under its first name.
        QVERIFY(link(native(documents + QStringLiteral("/letters/readme")).constData(),
                     native(top + QStringLiteral("/sub/hardlink")).constData()) == 0);
        removeContents(top);
        QCOMPARE(entriesBelow(top), QStringList());
        QCOMPARE(snapshot(documents), kept);
        QVERIFY(QFileInfo(scratch.path(QStringLiteral("documents/letters/readme"))).exists());
    }

    void removeContentsSkipsAnEntryItCannotRemoveAndRemovesTheRest() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/a/b")));
        QVERIFY(makeFolder(top + QStringLiteral("/c")));
        for (const QString& file : {QStringLiteral("/1"), QStringLiteral("/.2"), QStringLiteral("/a/3"),
                                    QStringLiteral("/a/b/4"), QStringLiteral("/a/b/stuck"), QStringLiteral("/c/5")})
            QVERIFY(writeFile(top + file, 5000));
        if (!scratch.makeImmutable(top + QStringLiteral("/a/b/stuck")))
            QSKIP(qPrintable(QStringLiteral("cannot make a file immutable here (%1); the unreadable subfolder case "
                                            "covers a failing removal")
                                 .arg(QString::fromLocal8Bit(strerror(errno)))));
        removeContents(top);
        // The immutable file cannot be unlinked, so its two parent folders stay as well because
        // they are not empty. Its neighbour a/b/4 and everything else has to go.
        QCOMPARE(entriesBelow(top),
                 (QStringList{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/stuck")}));
    }

    void removeContentsSkipsAnUnreadableSubfolderAndRemovesTheRest() {
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/closed/inner")));
        QVERIFY(makeFolder(top + QStringLiteral("/open/deeper")));
        QVERIFY(makeFolder(top + QStringLiteral("/.hidden")));
        for (const QString& file : {QStringLiteral("/1"), QStringLiteral("/.2"), QStringLiteral("/closed/3"),
                                    QStringLiteral("/closed/inner/4"), QStringLiteral("/open/5"),
                                    QStringLiteral("/open/deeper/6"), QStringLiteral("/.hidden/7")})
            QVERIFY(writeFile(top + file, 3000));
        QVERIFY(makeFolder(top + QStringLiteral("/closed-but-empty")));
        // Root made the tree, so "nobody" could not delete anything from it. Handing the tree over
        // makes the locked folders the only obstacle in the walk that follows.
        if (geteuid() == 0) {
            QVERIFY(runTool(QStringLiteral("/bin/chown"),
                            {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(nobodyUser()).arg(nobodyGroup()), top},
                            std::chrono::minutes(1)));
        }
        QVERIFY(scratch.lock(top + QStringLiteral("/closed")));
        // Removing an empty folder takes write permission on its parent, not the right to list the
        // folder itself. It is therefore expected to disappear, while "closed" stays because it
        // has contents.
        QVERIFY(scratch.lock(top + QStringLiteral("/closed-but-empty")));
        QVERIFY(asOrdinaryUser([&] { removeContents(top); }));
        // Opened again so that find can list what is left when the tests run as an ordinary user.
        QVERIFY(chmod(native(top + QStringLiteral("/closed")).constData(), 0755) == 0);
        QCOMPARE(entriesBelow(top), (QStringList{QStringLiteral("closed"), QStringLiteral("closed/3"),
                                                 QStringLiteral("closed/inner"), QStringLiteral("closed/inner/4")}));
    }

    // A tmpfs and a bind mount of a documents folder inside: both stay mounted and untouched, the
    // rest goes, and folderSize afterwards agrees that nothing it counted is left.
    void removeContentsLeavesMountsInsideAlone() {
        Scratch scratch;
        const QString documents = scratch.path(QStringLiteral("documents"));
        QVERIFY(makeDocuments(documents));
        const auto kept = snapshot(documents);
        const QString top = scratch.path(QStringLiteral("top"));
        QVERIFY(makeFolder(top + QStringLiteral("/deep/ram")));
        QVERIFY(makeFolder(top + QStringLiteral("/bound")));
        QVERIFY(writeFile(top + QStringLiteral("/deep/own"), 20000));
        QVERIFY(writeFile(top + QStringLiteral("/own"), 20000));
        if (!scratch.mountTmpfs(top + QStringLiteral("/deep/ram")))
            QSKIP(
                qPrintable(QStringLiteral("mounting is not permitted here (%1): mounts inside a folder are not tested")
                               .arg(QString::fromLocal8Bit(strerror(errno)))));
        QVERIFY(writeFile(top + QStringLiteral("/deep/ram/in-memory"), 100000));
        QVERIFY(scratch.bindMount(documents, top + QStringLiteral("/bound")));
        // An absent size compares as less than any value, so this also fails when folderSize
        // returns nothing.
        QVERIFY(folderSize(top) > 0);

        removeContents(top);

        QCOMPARE(snapshot(documents), kept);
        QVERIFY(QFileInfo(top + QStringLiteral("/deep/ram/in-memory")).exists());
        QVERIFY(QFileInfo(top + QStringLiteral("/bound/thesis.txt")).exists());
        QVERIFY(!QFileInfo(top + QStringLiteral("/own")).exists());
        QVERIFY(!QFileInfo(top + QStringLiteral("/deep/own")).exists());
        // Only the folders leading to the mounts and the mount points are left. Folders do not
        // count, nor does anything inside a mount, so the result is zero although files are still
        // visible below.
        QCOMPARE(folderSize(top), std::optional<std::int64_t>(0));
    }

    // Within bounds a walk counts and removes only the owner's entries, never enters a folder of
    // another user's or a barrier folder (one of the user's own, reached here by another path),
    // and counts what it left alone. A folder that is not the owner's is not walked at all.
    void walksWithinBoundsTakeOnlyTheOwnersEntries() {
        if (geteuid() != 0)
            QSKIP("giving entries to another user needs root");
        constexpr uid_t kOther = 65534;
        Scratch scratch;
        const QString top = scratch.path(QStringLiteral("cache"));
        for (const char* folder : {"sub", "their-folder", "documents/empty"})
            QVERIFY(makeFolder(top + QLatin1Char('/') + QLatin1String(folder)));
        for (const char* file : {"mine", "sub/mine", "theirs", "their-folder/mine", "documents/thesis.txt"})
            QVERIFY(writeFile(top + QLatin1Char('/') + QLatin1String(file), 8192));
        // Ownership changes only after the files are written. The file inside their-folder still
        // belongs to root, which shows that a folder of another user is not entered even for
        // entries that would match the owner.
        for (const char* theirs : {"theirs", "their-folder"})
            QVERIFY(::lchown(native(top + QLatin1Char('/') + QLatin1String(theirs)).constData(), kOther, kOther) == 0);
        struct stat documents {};
        QVERIFY(::stat(native(top + QStringLiteral("/documents")).constData(), &documents) == 0);
        WalkBounds bounds;
        bounds.owner = 0;
        // A barrier is known by device and inode number, so it is recognised whatever path or name
        // leads to it.
        bounds.barriers = {{documents.st_dev, documents.st_ino}};
        const int fd = ::open(native(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Closes the descriptor on every way out, including the early return of a failing check.
        // Four walks use the same descriptor, so none of them may close it or count on being the
        // first to read it.
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        struct stat mine {};
        QVERIFY(::stat(native(top + QStringLiteral("/mine")).constData(), &mine) == 0);
        // Only "mine" and "sub/mine" count. Both are written with 8192 bytes, so the total is
        // twice the blocks of one of them.
        QCOMPARE(allocatedBytesBelow(fd, bounds), std::optional<std::int64_t>(2 * mine.st_blocks * 512));

        const RemovalCount count = removeEverythingBelow(fd, bounds);
        // The three are "theirs", "their-folder" and "documents". Six entries are left in the
        // listing, but those inside the two folders were never visited and so are not counted.
        QCOMPARE(count.skipped, std::int64_t(3));
        QCOMPARE(count.notRemoved, std::int64_t(3));
        QVERIFY(count.listed);
        QCOMPARE(entriesBelow(top), (QStringList{"documents", "documents/empty", "documents/thesis.txt", "their-folder",
                                                 "their-folder/mine", "theirs"}));

        // Another owner's folder as the walk's top: nothing below it is counted or removed.
        bounds.owner = kOther;
        // The top still belongs to root while the bounds now ask for another owner. With the
        // barriers gone as well, the mismatch at the top is the only thing that can stop the walk.
        bounds.barriers.clear();
        QCOMPARE(allocatedBytesBelow(fd, bounds), std::optional<std::int64_t>());
        const RemovalCount none = removeEverythingBelow(fd, bounds);
        QVERIFY(!none.listed);
        QCOMPARE(entriesBelow(top).size(), 6);
    }

    // The mount table as the kernel writes it: blanks and backslashes in paths are octal escapes.
    void mountTableReadsEscapedPaths() {
        // The doubled backslashes put a literal \040 and \134 into the text, octal for 32 (blank)
        // and 92 (backslash). The fourth and fifth fields are the root within the file system and
        // the mount point. The malformed last line has to be dropped without spoiling the three
        // before it.
        const MountTable table = MountTable::fromText(
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "40 22 8:1 /home/u/My\\040Documents/sub /home/u/.cache rw shared:1 - ext4 /dev/sda1 rw\n"
            "41 22 0:50 / /mnt/back\\134slash rw - tmpfs tmpfs rw\n"
            "broken line\n");
        QCOMPARE(table.entries().size(), std::size_t(3));
        QCOMPARE(table.entries()[1].id, std::uint64_t(40));
        QCOMPARE(table.entries()[1].dev, makedev(8, 1));
        QCOMPARE(table.entries()[1].root, QByteArray("/home/u/My Documents/sub"));
        QCOMPARE(table.entries()[1].mountPoint, QByteArray("/home/u/.cache"));
        QCOMPARE(table.entries()[2].mountPoint, QByteArray("/mnt/back\\slash"));
    }

    // A thread keeps exchanging folders inside for symlinks to a documents folder outside (whose
    // entries have the same names) while the folder is emptied, round after round.
    void removeContentsIsNotRedirectedByFoldersSwappedForSymlinks() {
        Scratch scratch;
        const QString outside = scratch.path(QStringLiteral("outside"));
        QVERIFY(makeFolder(outside + QStringLiteral("/sub")));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(writeFile(outside + QStringLiteral("/f%1").arg(i), 100));
            QVERIFY(writeFile(outside + QStringLiteral("/sub/f%1").arg(i), 100));
        }
        const auto kept = snapshot(outside);
        const QString top = scratch.path(QStringLiteral("top"));
        // Four places at different depths, so that exchanges hit the walk both near the top and
        // further down. The parents are made again each round because the folder is emptied in
        // between.
        const QStringList spots = {top, top + QStringLiteral("/a"), top + QStringLiteral("/a/b"),
                                   top + QStringLiteral("/c")};
        std::vector<QByteArray> folders, links;
        for (const QString& spot : spots) {
            folders.push_back(native(spot + QStringLiteral("/swap")));
            links.push_back(native(spot + QStringLiteral("/link")));
        }
        const QByteArray target = native(outside);
        // Runs on the swapper thread too, so it contains no checks. It writes the same names and
        // the same 100 bytes that exist outside. If the name is a symlink at that moment, the
        // writes land outside but leave the snapshot unchanged, so these sizes have to stay equal
        // to the ones above.
        const auto fillFolder = [](const QByteArray& folder) {
            if (mkdir(folder.constData(), 0755) != 0 && errno != EEXIST)
                return;
            mkdir((folder + "/sub").constData(), 0755);
            for (int i = 0; i < 6; ++i) {
                writeFile(folder + "/f" + QByteArray::number(i), 100);
                writeFile(folder + "/sub/f" + QByteArray::number(i), 100);
            }
        };

        for (int round = 0; round < 150; ++round) {
            for (std::size_t i = 0; i < folders.size(); ++i) {
                QVERIFY(makeFolder(spots[int(i)]));
                fillFolder(folders[i]);
                // The filler files lengthen the removal, which gives the exchanges more chances to
                // fall into the middle of it.
                for (int j = 0; j < 20; ++j)
                    QVERIFY(writeFile(spots[int(i)] + QStringLiteral("/filler%1").arg(j), 10));
                QVERIFY(symlink(target.constData(), links[i].constData()) == 0 || errno == EEXIST);
            }
            std::atomic<bool> stop{false};
            std::atomic<bool> unsupported{false};
            std::thread swapper([&] {
                while (!stop.load()) {
                    for (std::size_t i = 0; i < folders.size(); ++i) {
                        // RENAME_EXCHANGE swaps the two names in one step. There is no moment at
                        // which either is missing, so a walker can find a folder when it checks
                        // and a symlink when it acts.
                        if (renameat2(AT_FDCWD, folders[i].constData(), AT_FDCWD, links[i].constData(),
                                      RENAME_EXCHANGE) == 0)
                            continue;
                        if (errno == EINVAL) { // the file system cannot exchange names
                            unsupported = true;
                            return;
                        }
                        // The exchange fails once the removal has taken one of the two. Both are
                        // made again so that the race goes on; whichever still exists is left in
                        // place.
                        symlink(target.constData(), links[i].constData());
                        fillFolder(folders[i]);
                    }
                }
            });
            removeContents(top);
            // The swapper has to be stopped and joined before anything is checked, for the same
            // reason as the threads above and because the snapshot needs a tree that no longer
            // changes.
            stop = true;
            swapper.join();
            if (unsupported)
                QSKIP("this file system cannot exchange two names atomically: the swap race is not tested");
            QVERIFY2(snapshot(outside) == kept, qPrintable(QStringLiteral("round %1 reached outside").arg(round)));
            // The first call may leave behind what the swapper kept adding. With nobody
            // interfering the second has to empty the folder completely, which also gives the next
            // round a clean start.
            removeContents(top);
            QCOMPARE(entriesBelow(top), QStringList());
        }
    }

    // A thread moves a deep part of the folder out, next to entries of the same names, while the
    // folder is emptied: climbing back up must notice that ".." is no longer the folder it left.
    void removeContentsStopsWhenAFolderIsMovedOutMidway() {
        Scratch scratch;
        const QString elsewhere = scratch.path(QStringLiteral("elsewhere"));
        QVERIFY(makeFolder(elsewhere + QStringLiteral("/s0")));
        QVERIFY(makeFolder(elsewhere + QStringLiteral("/s1")));
        QVERIFY(writeFile(elsewhere + QStringLiteral("/s0/x"), 100));
        QVERIFY(writeFile(elsewhere + QStringLiteral("/s1/x"), 100));
        QVERIFY(writeFile(elsewhere + QStringLiteral("/f"), 100));
        const auto kept = snapshot(elsewhere);
        const QString top = scratch.path(QStringLiteral("top"));
        constexpr int levels = 120;
        constexpr int movedLevel = 60;
        QString moved = top;
        // The folder to be moved is the 60th of 120, so a walk that has gone deep is below it and
        // has to climb back through it.
        for (int level = 0; level < movedLevel; ++level)
            moved += QStringLiteral("/c");
        // The fixed seed gives the same series of delays in each run.
        QRandomGenerator random(20240601);

        for (int round = 0; round < 40; ++round) {
            QString folder = top;
            for (int level = 0; level < levels; ++level) {
                folder += QStringLiteral("/c");
                QVERIFY(makeFolder(folder + QStringLiteral("/s0")));
                QVERIFY(makeFolder(folder + QStringLiteral("/s1")));
                QVERIFY(writeFile(folder + QStringLiteral("/s0/x"), 10));
                QVERIFY(writeFile(folder + QStringLiteral("/s1/x"), 10));
                QVERIFY(writeFile(folder + QStringLiteral("/f"), 10));
            }
            const QByteArray from = native(moved);
            // After the move the parent of this folder is "elsewhere", which holds s0, s1 and f
            // just as each level of the chain does. A walk that trusted ".." would go on deleting
            // there by name.
            const QByteArray to = native(elsewhere + QStringLiteral("/moved"));
            // jitter, not a wait for anything: the move lands at a different moment each round
            const auto when = std::chrono::steady_clock::now() + std::chrono::microseconds(random.bounded(4000));
            std::thread mover([&] {
                // Spins because a sleep could overshoot by more than the few thousand microseconds
                // that the delay may last.
                while (std::chrono::steady_clock::now() < when) {
                }
                // The result is ignored on purpose: if the removal got there first, there is
                // nothing left to move and the round is a plain removal.
                rename(from.constData(), to.constData());
            });
            removeContents(top);
            mover.join();
            // The moved part is not in the snapshot, so it has to go before the comparison. If the
            // move never happened, -f makes rm accept the missing path.
            runTool(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), QFile::decodeName(to)}, std::chrono::minutes(5));
            QVERIFY2(snapshot(elsewhere) == kept, qPrintable(QStringLiteral("round %1 reached outside").arg(round)));
            removeContents(top);
            QCOMPARE(entriesBelow(top), QStringList());
        }
    }
};

// Supplies a main function with a QCoreApplication, so no display is needed. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(FileSystemTest)
#include "tst_filesystem.moc"
