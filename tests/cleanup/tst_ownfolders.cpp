// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandIns.h"
#include "ThisProgramAgain.h"

#include "Catalogue.h"
#include "FileSystem.h"
#include "ProtectedFolders.h"
#include "SmallFileSystem.h"
#include "UserFolders.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

namespace {

// Serves as user id and as group id alike. When the test runs as root, the fixture is handed to
// this id, and the rule for root uses it as an owner that is not root.
constexpr uid_t kNobody = 65534;

// Every entry below `folder`, path -> what it holds: a file's bytes, a link's target, a folder's
// mark. Symlinks are not followed.
QMap<QString, QByteArray> snapshotOf(const QString& folder) {
    // The keys are paths relative to `folder`, so two snapshots of the same folder compare entry
    // by entry, and a prefix of a key names a folder inside it.
    QMap<QString, QByteArray> entries;
    for (const QString& relative : treeOf(folder)) {
        const QFileInfo info(folder + QLatin1Char('/') + relative);
        // The link question has to come first: isDir() looks through a link, so a link to a folder
        // would be recorded as a plain folder, and replacing one by the other would go unnoticed.
        if (info.isSymLink())
            entries.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            entries.insert(relative, "folder");
        else
            entries.insert(relative, "file " + fileBytes(info.filePath()));
    }
    return entries;
}

// `entries` without those strictly below any of `folders`.
QMap<QString, QByteArray> withoutContentsOf(QMap<QString, QByteArray> entries, const QStringList& folders) {
    // The slash added to the folder keeps the match to whole path parts. With "home/cache" the
    // entry "home/cache/app/blob" goes, while "home/cache" itself and a neighbour such as
    // "home/cache2" stay. An empty list of folders removes nothing.
    entries.removeIf([&](const auto& entry) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](const QString& folder) { return entry.key().startsWith(folder + QLatin1Char('/')); });
    });
    return entries;
}

// An empty result means both snapshots are equal. The first pass finds what is gone or changed,
// the second what was added: {a: x, b: y} against {a: z, c: w} gives "changed: a", "gone: b" and
// "new: c".
QStringList differences(const QMap<QString, QByteArray>& expected, const QMap<QString, QByteArray>& actual) {
    QStringList lines;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()))
            lines << QStringLiteral("gone: ") + it.key();
        else if (actual.value(it.key()) != it.value())
            lines << QStringLiteral("changed: ") + it.key();
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
        if (!expected.contains(it.key()))
            lines << QStringLiteral("new: ") + it.key();
    }
    return lines;
}

// Callback for nftw(), which stops at the first result other than 0 and returns it, so one failed
// change of owner fails the check around the walk. lchown() changes a link itself and leaves the
// owner of its target alone.
int chownToNobody(const char* path, const struct stat*, int, FTW*) {
    return lchown(path, kNobody, kNobody);
}

// The child's part: the catalogue of the environment it was started in, every task measured,
// then the ticked ones run (all, or those ticked by default). Prints "title=bytes" per task.
int cleanAsChild() {
    CleanupEnvironment env = CleanupEnvironment::standard();
    env.gio = qEnvironmentVariable("HALVORY_TEST_GIO");
    const bool all = qEnvironmentVariable("HALVORY_TEST_TASKS") == QLatin1String("all");
    const auto tasks = makeCleanupTasks(env);
    QTextStream out(stdout);
    // All sizes are taken before the first task runs. The parent works out its expected sizes on
    // the untouched fixture, and a task that had already run could change what a later one
    // measures.
    for (const CleanupTask& task : tasks) {
        const auto bytes = task.measure({});
        // A task without a size prints "absent", which the parent keeps apart from "0", the size
        // of a folder that is there but holds nothing.
        out << task.title << '=' << (bytes ? QString::number(*bytes) : QStringLiteral("absent")) << '\n';
    }
    // The results of the runs are not reported: the parent judges them by comparing the files on
    // disk before and after.
    for (const CleanupTask& task : tasks) {
        if (all || task.defaultOn)
            task.run({});
    }
    return 0;
}

} // namespace

// The cleanup tasks never empty one of the user's own folders, however a task folder leads there,
// and follow the XDG variables that move their folders. Each case runs the real catalogue in a
// child process as an unprivileged user on a fixture home, and every file of that home is
// compared by content before and after.
class OwnFoldersTest : public QObject {
    Q_OBJECT

private slots:
    // Each line as the desktop's GLib reads it; a value with escapes also as the shell reads it.
    void userFoldersAreReadAsTheDesktopReadsThem_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("folders");
        // "$HOME/" is expected as "/home/u", without the slash at its end, and the comment line in
        // the text yields no folder.
        QTest::newRow("the home and below it")
            << QByteArray("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n")
            << QStringList{"/home/u", "/home/u/Dokumente"};
        QTest::newRow("an absolute folder")
            << QByteArray("XDG_PICTURES_DIR=\"/srv/photos\"\n") << QStringList{"/srv/photos"};
        QTest::newRow("blanks around =") << QByteArray("XDG_PICTURES_DIR = \"$HOME/Bilder\"\n")
                                         << QStringList{"/home/u/Bilder"};
        QTest::newRow("blanks and tabs before the name and the value")
            << QByteArray("  \tXDG_MUSIC_DIR=\t\"$HOME/Musik\"\n") << QStringList{"/home/u/Musik"};
        QTest::newRow("a comment after the value")
            << QByteArray("XDG_PICTURES_DIR=\"$HOME/Bilder\" # moved\n") << QStringList{"/home/u/Bilder"};
        // The value holds escaped quotes, so it must not end at the first one. Two folders are
        // expected from the one line: the path with its backslashes kept and the path with the
        // escapes resolved.
        QTest::newRow("the value up to its last quote")
            << QByteArray("XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n")
            << QStringList{"/home/u/My \\\"Music\\\"", "/home/u/My \"Music\""};
        // The rest of the value is joined to the home with a slash, so "$HOMEvideos" means
        // "/home/u/videos" and not "/home/uvideos".
        QTest::newRow("$HOME without a slash after it")
            << QByteArray("XDG_VIDEOS_DIR=\"$HOMEvideos\"\n") << QStringList{"/home/u/videos"};
        // Each of the five lines breaks one rule: a value without quotes, a quoted path that is
        // neither absolute nor below $HOME, nothing between "XDG_" and "_DIR", a name without
        // "_DIR", and a missing "=".
        QTest::newRow("relative, unquoted and nameless values are skipped")
            << QByteArray("XDG_VIDEOS_DIR=relative\nXDG_TEMPLATES_DIR=\"Templates\"\nXDG__DIR=\"/x\"\n"
                          "XDG_DESKTOP=\"/y\"\nXDG_DESKTOP_DIR\"/z\"\n")
            << QStringList();
    }

    void userFoldersAreReadAsTheDesktopReadsThem() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, folders);
        // The text is handed over directly and the home is just a string, so no such folder has to
        // exist. The order of the folders counts too.
        QCOMPARE(userFoldersFromText(text, QStringLiteral("/home/u")), folders);
    }

    void userFoldersAddTheDefaults() {
        QTemporaryDir config;
        QVERIFY(writeFile(config.filePath(QStringLiteral("user-dirs.dirs")), "XDG_DOWNLOAD_DIR=\"$HOME/Netz\"\n"));
        // Folders from the file come first, then the default names. Moving the downloads to "Netz"
        // does not drop "Downloads": both stay in the list, so a folder left behind under its
        // default name still counts as the user's own.
        QCOMPARE(
            userFolders(QStringLiteral("/home/u"), config.path()),
            (QStringList{"/home/u/Netz", "/home/u/Desktop", "/home/u/Documents", "/home/u/Downloads", "/home/u/Music",
                         "/home/u/Pictures", "/home/u/Videos", "/home/u/Public", "/home/u/Templates"}));
        // A home that is not absolute yields no folders, not even the one the file in `config`
        // names.
        QCOMPARE(userFolders(QStringLiteral("relative"), config.path()), QStringList());
    }

    // As root, only a folder of root's inside the home may be a task's folder: never one of
    // root's elsewhere on the machine (a cache variable pointed at /etc, say).
    void asRootNothingOutsideTheHomeIsATaskFolder() {
        if (::geteuid() != 0)
            QSKIP("the rule for root is tested as root");
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.cache")));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("system/cache"))));
        const auto protectedFolders = ProtectedFolders::of(home, {});
        QVERIFY(protectedFolders);
        // Shows that the call can succeed: the folder was made by root inside the home. Without
        // this, the refusals below could come from a call that refuses everything.
        QVERIFY(openTaskFolder(home + QStringLiteral("/.cache"), *protectedFolders, FolderUse::cache));
        bool refused = false;
        // This folder exists and belongs to root as well; what sets it apart from the one above is
        // its place outside the home. `refused` starts as false, so the check after it proves that
        // the call set it.
        QVERIFY(!openTaskFolder(dir.filePath(QStringLiteral("system/cache")), *protectedFolders, FolderUse::cache,
                                &refused));
        QVERIFY(refused);
        // As text this path begins with the home, but its ".." leads out to system/cache.
        // Comparing the strings alone would let it through.
        QVERIFY(
            !openTaskFolder(dir.filePath(QStringLiteral("home/../system/cache")), *protectedFolders, FolderUse::cache));
        // A folder of another user's inside the home is not root's to empty either.
        QVERIFY(::chown(QFile::encodeName(home + QStringLiteral("/.cache")).constData(), kNobody, kNobody) == 0);
        // The same path opened above; since then only its owner has changed.
        QVERIFY(!openTaskFolder(home + QStringLiteral("/.cache"), *protectedFolders, FolderUse::cache));
    }

    // Settings and data are never a cache: the cache folder may not be, hold or lie inside one;
    // a tool's folder may not be or hold one, but may lie inside the data folder.
    void settingsAndDataAreNeverACache_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("asCache");
        QTest::addColumn<bool>("asToolFolder");
        QTest::newRow("~/.cache") << QStringLiteral(".cache") << true << true;
        QTest::newRow("~/.config") << QStringLiteral(".config") << false << false;
        QTest::newRow("~/.config spelled through ..") << QStringLiteral(".cache/../.config") << false << false;
        // Refused for both uses because it holds the data folder, although it is not itself one of
        // the settings or data folders.
        QTest::newRow("~/.local") << QStringLiteral(".local") << false << false;
        QTest::newRow("the data folder") << QStringLiteral(".local/share") << false << false;
        // Here the two uses differ: a tool may keep its folder inside the data folder, while a
        // cache folder may not lie there.
        QTest::newRow("inside the data folder") << QStringLiteral(".local/share/cargo") << false << true;
        // The test sets `stateHome` to var/state, so this row and the next show that the
        // protection follows the configured place and not just the usual one below ~/.local.
        QTest::newRow("the state folder set elsewhere") << QStringLiteral("var/state") << false << false;
        QTest::newRow("holding the state folder set elsewhere") << QStringLiteral("var") << false << false;
        QTest::newRow("~/.ssh") << QStringLiteral(".ssh") << false << false;
        QTest::newRow("inside ~/.gnupg") << QStringLiteral(".gnupg/private") << false << true;
        QTest::newRow("~/.pki") << QStringLiteral(".pki") << false << false;
        QTest::newRow("a link to ~/.config") << QStringLiteral("link-to-config") << false << false;
    }

    void settingsAndDataAreNeverACache() {
        QFETCH(QString, folder);
        QFETCH(bool, asCache);
        QFETCH(bool, asToolFolder);
        QTemporaryDir dir;
        const QString home = dir.path();
        // Every folder named in the rows is made first, so a refusal comes from the rule and not
        // from a folder that does not exist.
        for (const char* made :
             {".cache", ".config", ".local/share/cargo", ".local/state", ".ssh", ".gnupg/private", ".pki", "var/state"})
            QVERIFY(QDir().mkpath(home + QLatin1Char('/') + QLatin1String(made)));
        QVERIFY(QFile::link(home + QStringLiteral("/.config"), home + QStringLiteral("/link-to-config")));
        CleanupEnvironment env;
        env.home = home;
        env.stateHome = home + QStringLiteral("/var/state");
        const auto protectedFolders = ProtectedFolders::of(env);
        QVERIFY(protectedFolders);
        const QString path = home + QLatin1Char('/') + folder;
        // The result is turned into a bool because QCOMPARE needs the same type on both sides.
        // Both uses are tried on the same path, which shows that the answer depends on the use.
        QCOMPARE(bool(openTaskFolder(path, *protectedFolders, FolderUse::cache)), asCache);
        QCOMPARE(bool(openTaskFolder(path, *protectedFolders, FolderUse::toolFolder)), asToolFolder);
    }

    void tasksLeaveTheUsersOwnFoldersAlone_data() {
        QTest::addColumn<QStringList>("links");       // "path=target", both below the fixture top
        QTest::addColumn<QStringList>("environment"); // "NAME=value" for the program
        QTest::addColumn<QByteArray>("userDirs");     // ~/.config/user-dirs.dirs, if any
        QTest::addColumn<QStringList>("filled");      // cache folders given something to remove
        QTest::addColumn<QString>("ticked");          // "all" or "default"
        QTest::addColumn<QStringList>("emptied");     // the only folders whose contents go
        QTest::addColumn<QStringList>("measured");    // "title=folder+folder" or "title=absent"
        // {top} is the fixture top, {disk} another mount.

        QTest::newRow("Gradle's caches a link to ~/Documents: left out, npm's cache still emptied")
            << QStringList{"gradle/caches=home/Documents"} << QStringList{"GRADLE_USER_HOME={top}/gradle"}
            << QByteArray() << QStringList{"home/.npm/_cacache"} << QStringLiteral("all")
            << QStringList{"home/.npm/_cacache"} << QStringList{"Entwickler-Caches=home/.npm/_cacache"};
        QTest::newRow("~/.cache a link to ~/Pictures, the default ticks run")
            << QStringList{"home/.cache=home/Pictures"} << QStringList() << QByteArray()
            << QStringList{"home/.local/share/xorg"} << QStringLiteral("default")
            << QStringList{"home/.local/share/xorg"}
            << QStringList{"App-Caches=absent", "Protokolldateien=home/.local/share/xorg"};
        // The link leads to a folder inside ~/Music and not to ~/Music itself. Lying inside one of
        // the user's folders is enough for the task to find nothing to do.
        QTest::newRow("~/.cache a link to a folder inside ~/Music")
            << QStringList{"home/.cache=home/Music/cache"} << QStringList() << QByteArray() << QStringList()
            << QStringLiteral("all") << QStringList() << QStringList{"App-Caches=absent"};
        // The folder filled below ~/Music looks like a real Cargo cache and must stay all the
        // same. The task still empties Gradle's caches, and its size counts those alone.
        QTest::newRow("Cargo's folder a link to ~/Music, the tool folder itself")
            << QStringList{"cargo=home/Music"} << QStringList{"CARGO_HOME={top}/cargo"} << QByteArray()
            << QStringList{"home/Music/registry/cache", "home/.gradle/caches"} << QStringLiteral("all")
            << QStringList{"home/.gradle/caches"} << QStringList{"Entwickler-Caches=home/.gradle/caches"};
        // ~/.cache is refused as a whole: home/.cache/app is filled as well and has to stay,
        // although it lies outside the Documents folder.
        QTest::newRow("a Documents folder that user-dirs.dirs puts inside ~/.cache refuses ~/.cache")
            << QStringList() << QStringList() << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/.cache/docs\"\n")
            << QStringList{"home/.cache/docs", "home/.cache/app"} << QStringLiteral("all") << QStringList()
            << QStringList{"App-Caches=absent"};
        QTest::newRow("the logs a link to a Pictures folder that user-dirs.dirs puts outside the home")
            << QStringList{"home/.local/share/xorg=photos"} << QStringList()
            << QByteArray("XDG_PICTURES_DIR=\"{top}/photos\"\n") << QStringList{"photos"} << QStringLiteral("all")
            << QStringList() << QStringList{"Protokolldateien=absent"};
        QTest::newRow("the Trash a link to ~/Documents")
            << QStringList{"home/.local/share/Trash=home/Documents"} << QStringList() << QByteArray()
            << QStringList{"home/Documents/files", "home/Documents/info"} << QStringLiteral("all") << QStringList()
            << QStringList{"Papierkorb leeren=absent"};
        QTest::newRow("Xcode's build data and device support links to ~/Downloads and ~/Videos")
            << QStringList{"home/Library/Developer/Xcode/DerivedData=home/Downloads",
                           "home/Library/Developer/Xcode/iOS DeviceSupport=home/Videos"}
            << QStringList() << QByteArray() << QStringList() << QStringLiteral("all") << QStringList()
            << QStringList{"Xcode-Build-Daten=absent", "iOS-Geräte-Support=absent"};
        // Two folders inside the Trash are emptied, while the size is that of the whole Trash
        // folder. The Trash in the default place is filled too, and the comparison fails if the
        // task touches it.
        QTest::newRow("XDG_DATA_HOME moves the Trash: that one is emptied, the default one is not")
            << QStringList() << QStringList{"XDG_DATA_HOME={top}/home/data"} << QByteArray()
            << QStringList{"home/data/Trash/files", "home/data/Trash/info", "home/.local/share/Trash/files"}
            << QStringLiteral("all") << QStringList{"home/data/Trash/files", "home/data/Trash/info"}
            << QStringList{"Papierkorb leeren=home/data/Trash"};
        // The value has no {top} and reaches the child as a relative path. The task must then work
        // on the default Trash.
        QTest::newRow("a relative XDG_DATA_HOME is not taken")
            << QStringList() << QStringList{"XDG_DATA_HOME=home/data"} << QByteArray()
            << QStringList{"home/.local/share/Trash/files"} << QStringLiteral("all")
            << QStringList{"home/.local/share/Trash/files"} << QStringList{"Papierkorb leeren=home/.local/share/Trash"};
        QTest::newRow("XDG_CACHE_HOME moves App-Caches: that one is emptied, ~/.cache is not")
            << QStringList() << QStringList{"XDG_CACHE_HOME={top}/home/cache"} << QByteArray()
            << QStringList{"home/cache", "home/.cache"} << QStringLiteral("default") << QStringList{"home/cache"}
            << QStringList{"App-Caches=home/cache"};
        QTest::newRow("XDG_CACHE_HOME set to ~/Documents")
            << QStringList() << QStringList{"XDG_CACHE_HOME={top}/home/Documents"} << QByteArray()
            << QStringList{"home/.cache"} << QStringLiteral("default") << QStringList()
            << QStringList{"App-Caches=absent"};
        QTest::newRow("~/.cache a link to a cache folder on another disk is measured and emptied")
            << QStringList{"home/.cache={disk}/cache"} << QStringList() << QByteArray() << QStringList{"{disk}/cache"}
            << QStringLiteral("default") << QStringList{"{disk}/cache"} << QStringList{"App-Caches={disk}/cache"};
    }

    // Builds the fixture of one row, notes sizes and contents, runs the cleanup in a child process
    // and compares. The steps depend on this order: the fixture must be complete before its owner
    // is changed, and the notes must be taken before the child removes anything.
    void tasksLeaveTheUsersOwnFoldersAlone() {
        QFETCH(QStringList, links);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, userDirs);
        QFETCH(QStringList, filled);
        QFETCH(QString, ticked);
        QFETCH(QStringList, emptied);
        QFETCH(QStringList, measured);
        const bool asRoot = ::geteuid() == 0;
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (asRoot && setpriv.isEmpty())
            QSKIP("running as root needs setpriv (util-linux) to run the cleanup as another user");

        QTemporaryDir dir;
        const QString top = dir.path();
        QVERIFY(::chmod(QFile::encodeName(top).constData(), 0755) == 0);
        std::unique_ptr<SmallFileSystem> disk;
        QString diskPath;
        // A file system is mounted just for rows whose links mention {disk}, so the other rows
        // also run where mounting is not possible.
        if (std::any_of(links.begin(), links.end(),
                        [](const QString& l) { return l.contains(QLatin1String("{disk}")); })) {
            disk = std::make_unique<SmallFileSystem>(SmallFileSystem::Kind::tmpfs, 1024 * 1024);
            if (!disk->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount another disk: ") + disk->error()));
            diskPath = disk->path();
            // The root of the new mount must belong to the user the child will run as, or that
            // child could not empty folders on it: kNobody when the test runs as root, otherwise
            // the current user.
            QVERIFY(disk->chownRoot(asRoot ? kNobody : ::geteuid(), asRoot ? kNobody : ::getegid()));
        }
        // Turns a path of the table into an absolute one: "home/.cache" lands below `top`,
        // "{disk}/cache" below the mount. The parameter is a copy because replace() changes it in
        // place.
        const auto place = [&](QString path) {
            path.replace(QStringLiteral("{top}"), top).replace(QStringLiteral("{disk}"), diskPath);
            return path.startsWith(QLatin1Char('/')) ? path : top + QLatin1Char('/') + path;
        };

        // The user's own files, and everything a task could reach.
        const QString home = top + QStringLiteral("/home");
        QVERIFY(writeFile(home + QStringLiteral("/Documents/thesis.txt"), "four years of work"));
        QVERIFY(writeFile(home + QStringLiteral("/Documents/sub/photo.raw"), QByteArray(40000, 'r')));
        QVERIFY(writeFile(home + QStringLiteral("/Pictures/holiday.jpg"), QByteArray(30000, 'j')));
        QVERIFY(writeFile(home + QStringLiteral("/Music/song.ogg"), QByteArray(20000, 'o')));
        QVERIFY(writeFile(home + QStringLiteral("/Music/cache/album.art"), "art"));
        QVERIFY(writeFile(home + QStringLiteral("/Downloads/setup.iso"), QByteArray(10000, 'i')));
        QVERIFY(writeFile(home + QStringLiteral("/Videos/clip.mkv"), QByteArray(10000, 'v')));
        QVERIFY(writeFile(top + QStringLiteral("/photos/cat.png"), QByteArray(5000, 'c')));
        QVERIFY(writeFile(home + QStringLiteral("/notes.txt"), "mine"));
        // Just the parents are made here. QFile::link() fails when the name is taken, so
        // DerivedData, Trash or gradle/caches must not exist before the links are set.
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Library/Developer/Xcode")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.local/share")));
        QVERIFY(QDir().mkpath(top + QStringLiteral("/gradle")));
        if (!userDirs.isEmpty())
            QVERIFY(writeFile(home + QStringLiteral("/.config/user-dirs.dirs"),
                              userDirs.replace("{top}", QFile::encodeName(top))));
        for (const QString& folder : filled) {
            // One file lies in a subfolder and one is hidden at the top, so emptying a folder has
            // to cover both nested and hidden entries.
            QVERIFY(writeFile(place(folder) + QStringLiteral("/app/blob"), QByteArray(12000, 'b')));
            QVERIFY(writeFile(place(folder) + QStringLiteral("/.hidden"), "h"));
        }
        // An entry reads "link=target" while QFile::link() takes the target first, hence the
        // swapped order: "cargo=home/Music" makes `cargo` point at home/Music.
        for (const QString& link : links)
            QVERIFY(QFile::link(place(link.section(QLatin1Char('='), 1)), place(link.section(QLatin1Char('='), 0, 0))));
        // The tool lives outside `top`, so nothing in its folder shows up in the snapshots. The
        // folder keeps its owner, and a child running as another user reaches it through the
        // permissions set below.
        QTemporaryDir tools;
        QVERIFY(::chmod(QFile::encodeName(tools.path()).constData(), 0777) == 0);
        const QString gio = tools.filePath(QStringLiteral("gio"));
        QVERIFY(writeTool(gio, "", 0)); // like gio without the desktop's file system service: does nothing, says 0
        QVERIFY(::chmod(QFile::encodeName(gio).constData(), 0755) == 0);
        if (asRoot) {
            // FTW_PHYS keeps the walk from following links, so it stays inside the fixture. For
            // the same reason the other disk, reached from `top` through a link, needs a walk of
            // its own.
            QVERIFY(::nftw(QFile::encodeName(top).constData(), chownToNobody, 32, FTW_PHYS) == 0);
            if (disk)
                QVERIFY(::nftw(QFile::encodeName(diskPath).constData(), chownToNobody, 32, FTW_PHYS) == 0);
        }

        QMap<QString, std::optional<std::int64_t>> expectedSizes;
        for (const QString& entry : measured) {
            const QString parts = entry.section(QLatin1Char('='), 1);
            std::optional<std::int64_t> sum;
            // The sum starts at 0 just for tasks that have folders; for "absent" the optional
            // stays empty. Parts joined by "+" are added up, and value() throws if a folder cannot
            // be measured.
            if (parts != QLatin1String("absent")) {
                sum = 0;
                for (const QString& folder : parts.split(QLatin1Char('+')))
                    *sum += folderSize(place(folder)).value();
            }
            expectedSizes.insert(entry.section(QLatin1Char('='), 0, 0), sum);
        }
        // The snapshot of `top` records a link to the other disk as a link and not what lies
        // behind it, so the disk gets its own snapshot.
        const auto before = snapshotOf(top);
        const auto diskBefore = disk ? snapshotOf(diskPath) : QMap<QString, QByteArray>();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable sends main() of the started process into cleanAsChild() instead of the
        // tests.
        env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("clean"));
        env.insert(QStringLiteral("HALVORY_TEST_TASKS"), ticked);
        env.insert(QStringLiteral("HALVORY_TEST_GIO"), gio);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        // Values inherited from the session of whoever runs the test could lead tasks to folders
        // outside the fixture. They are removed before the row's own variables are set, since the
        // other order would drop those again.
        const QStringList unset{"XDG_CACHE_HOME", "XDG_DATA_HOME",    "npm_config_cache",
                                "CARGO_HOME",     "GRADLE_USER_HOME", "DBUS_SESSION_BUS_ADDRESS",
                                "XDG_RUNTIME_DIR"};
        for (const QString& name : unset)
            env.remove(name);
        for (const QString& variable : environment) {
            QString value = variable.section(QLatin1Char('='), 1);
            env.insert(variable.section(QLatin1Char('='), 0, 0), value.replace(QStringLiteral("{top}"), top));
        }
        child.setProcessEnvironment(env);
        startThisProgramAgain(child, asRoot ? setpriv : QString());
        QVERIFY(child.waitForFinished(120000));
        // The error output of the child becomes the message of a failed check, since its exit
        // status alone would not tell what went wrong.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());

        QStringList emptiedHere;
        QStringList emptiedOnDisk;
        // What was removed, before what was measured: a user's file lost is the fault to see first.
        for (const QString& folder : emptied) {
            // The contents must be gone, but the folder itself must stay: withoutContentsOf()
            // keeps its entry, so a removed folder is reported as "gone" further down.
            QCOMPARE(treeOf(place(folder)), QStringList());
            if (folder.startsWith(QLatin1String("{disk}/")))
                emptiedOnDisk << folder.mid(7);
            else
                emptiedHere << folder;
        }
        // The state before, less the contents that were meant to go, must equal the state now. Any
        // other file lost, altered or added anywhere below `top` fails the row and is listed by
        // path.
        const QStringList changed = differences(withoutContentsOf(before, emptiedHere), snapshotOf(top));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        if (disk) {
            const QStringList changedOnDisk =
                differences(withoutContentsOf(diskBefore, emptiedOnDisk), snapshotOf(diskPath));
            QVERIFY2(changedOnDisk.isEmpty(), qPrintable(changedOnDisk.join(QLatin1Char('\n'))));
        }
        QMap<QString, QString> reported;
        for (const QString& line :
             QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            reported.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        // Only the titles named in the row are checked; the child prints other tasks too. A
        // missing title fails with its own name as the message, before the sizes are compared.
        for (auto it = expectedSizes.begin(); it != expectedSizes.end(); ++it) {
            QVERIFY2(reported.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(reported.value(it.key()), it.value() ? QString::number(*it.value()) : QStringLiteral("absent"));
        }
    }
};

// The same program is both test and child. The child's branch has to come before qExec(), or the
// started process would run the tests again and start children of its own.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("HALVORY_TEST_CHILD") == QLatin1String("clean"))
        return cleanAsChild();
    OwnFoldersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ownfolders.moc"
