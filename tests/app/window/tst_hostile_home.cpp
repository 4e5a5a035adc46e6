// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProtectedFolders.h"
#include "SmallFileSystem.h"
#include "StandIns.h"
#include "WindowTestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>
#include <pwd.h>

namespace {

constexpr uid_t kRunner = 65534;      // the user the cleanup runs as (nobody)
constexpr gid_t kRunnerGroup = 65534; // and that user's group
constexpr uid_t kFirstVictim = 61000; // the victim: the first uid from here that no account has
const QString kWaiting = QStringLiteral("wird berechnet …");

uid_t unusedUid() {
    uid_t uid = kFirstVictim;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// The child's part: the cleanup window of the real catalogue, as the environment it was started
// in describes the account; the rows named in HALVORY_TEST_TICK ticked, the rest not, once every
// row is measured; then the run, as the run button starts it. Prints the sizes and the report as JSON.
int runCleanupAsChild() {
    CleanupWindowController controller;
    WindowParts parts(controller);
    QElapsedTimer waited;
    waited.start();
    while (parts.sizeTexts().contains(kWaiting) && waited.elapsed() < 60000)
        QTest::qWait(10);
    const QStringList tick = qEnvironmentVariable("HALVORY_TEST_TICK").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QJsonObject sizes;
    bool any = false;
    for (int i = 0; parts.checkbox(i); ++i) {
        parts.checkbox(i)->setChecked(tick.contains(parts.checkbox(i)->text()));
        any = any || parts.checkbox(i)->isChecked();
        sizes.insert(parts.checkbox(i)->text(), parts.sizeLabel(i)->text());
    }
    QString report;
    if (any) {
        // The Trash's question is answered as the user would: empty it.
        AlertAnswerer answerer(QDialogButtonBox::DestructiveRole);
        QEventLoop loop;
        QObject::connect(&controller, &CleanupWindowController::finished, [&] { loop.quit(); });
        triggerRun(controller);
        loop.exec();
        report = parts.status()->text();
    }
    const QJsonObject out{{QStringLiteral("sizes"), sizes}, {QStringLiteral("report"), report}};
    fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// Every entry below `folder`, keyed `label`/path: its type, mode, owner and group, and a file's
// content hash or a link's target. Symlinks are not followed; mounts inside are entered.
void snapshotInto(QMap<QString, QByteArray>& entries, const QString& label, const QString& folder) {
    for (const QString& relative : treeOf(folder)) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + relative);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;
        QByteArray what = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid) + ' ' +
                          QByteArray::number(st.st_gid) + ' ';
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            what += "-> " + QByteArray(target, n > 0 ? int(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            what += QCryptographicHash::hash(fileBytes(QFile::decodeName(path)), QCryptographicHash::Sha256).toHex();
        }
        entries.insert(label + QLatin1Char('/') + relative, what);
    }
}

// What is gone or changed in `after` against `before`; new entries are left out (the child's own
// libraries may start a cache of theirs in whatever folder it was told is the cache).
QStringList lossesBetween(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after) {
    QStringList lines;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("gone: ") + it.key();
        else if (after.value(it.key()) != it.value())
            lines << QStringLiteral("changed: ") + it.key() + QStringLiteral(" (") +
                         QString::fromUtf8(it.value() + " -> " + after.value(it.key())) + QLatin1Char(')');
    }
    return lines;
}

uid_t chownTo = 0;
gid_t chownGroupTo = 0;
int chownEntry(const char* path, const struct stat*, int, FTW*) {
    return ::lchown(path, chownTo, chownGroupTo);
}

bool chownTree(const QString& path, uid_t uid, gid_t gid) {
    chownTo = uid;
    chownGroupTo = gid;
    return ::nftw(QFile::encodeName(path).constData(), chownEntry, 32, FTW_PHYS) == 0;
}

} // namespace

// A hostile home: the cache folder made a link, a bind mount or a variable that reaches the
// user's own folders, a data disk holding them, another user's folders, system folders, the
// settings and data folders, or a mount, spelled as links, bind mounts, ".." or another path.
// The real catalogue runs in the real cleanup window (a child process, offscreen, run as an
// unprivileged user) in a private mount namespace of this test's own, and every file outside the
// caches' own content is compared before and after: content, mode and owner.
class TestHostileHome : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("needs root: bind mounts, a data disk, and files of other users");
        setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv_.isEmpty())
            QSKIP("needs setpriv (util-linux) to run the cleanup as an unprivileged user");
        if (::unshare(CLONE_NEWNS) != 0)
            QSKIP(qPrintable(QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(strerror(errno))));
        // Nothing mounted here reaches the machine's namespace.
        QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
        victim_ = unusedUid();
        // gio empties a Trash as a plain recursive removal would, through whatever is mounted in
        // it: in this namespace a script of that kind stands in for it.
        QVERIFY(tools_.isValid());
        QVERIFY(::chmod(QFile::encodeName(tools_.path()).constData(), 0755) == 0);
        const QString gio = tools_.path() + QStringLiteral("/gio");
        QVERIFY(writeFile(gio, "#!/bin/sh\nrm -rf \"$HOME\"/.local/share/Trash/files/* "
                               "\"$HOME\"/.local/share/Trash/info/*\n"));
        QVERIFY(::chmod(QFile::encodeName(gio).constData(), 0755) == 0);
        gioReplaced_ = QFileInfo::exists(QStringLiteral("/usr/bin/gio")) &&
                       ::mount(QFile::encodeName(gio).constData(), "/usr/bin/gio", nullptr, MS_BIND, nullptr) == 0;
    }

    void onlyTheCachesOwnContentGoes_data() {
        QTest::addColumn<QStringList>("links");       // "path=target"
        QTest::addColumn<QStringList>("binds");       // "source=target": source bind-mounted on target
        QTest::addColumn<QStringList>("environment"); // "NAME=value"
        QTest::addColumn<QByteArray>("userDirs");     // ~/.config/user-dirs.dirs, if any
        QTest::addColumn<QStringList>("extras");      // more files: "path" (the user's) or "!path" (the victim's)
        QTest::addColumn<QStringList>("ticked");      // the rows ticked
        QTest::addColumn<QStringList>("emptied");     // folders given cache content, which must go
        QTest::addColumn<QString>("secondLine");      // the report's second line; empty: none
        // Paths are below the fixture's top, {disk} is the data disk, {home} the user's home.
        const QStringList caches{QStringLiteral("App-Caches")};
        const QStringList developer{QStringLiteral("Entwickler-Caches")};
        const QString refused = QStringLiteral("Nicht vollständig bereinigt: App-Caches");
        const QStringList documentsOnDisk{QStringLiteral("{disk}/docs=home/Documents")};

        QTest::newRow("a plain home: the caches go, nothing else")
            << QStringList() << QStringList() << QStringList() << QByteArray() << QStringList() << caches
            << QStringList{"home/.cache"} << QString();

        // The user's folders, and a data disk holding them.
        QTest::newRow("~/.cache a link to a data disk whose docs are bind-mounted on ~/Documents")
            << QStringList{"home/.cache={disk}"} << documentsOnDisk << QStringList() << QByteArray() << QStringList()
            << caches << QStringList() << refused;
        QTest::newRow("~/.cache a bind mount of a folder inside ~/Documents")
            << QStringList() << QStringList{"home/Documents/sub=home/.cache"} << QStringList() << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("XDG_CACHE_HOME the data disk holding the documents, spelled through ..")
            << QStringList() << documentsOnDisk << QStringList{"XDG_CACHE_HOME={disk}/cache/.."} << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a link to the source of the bind-mounted ~/Documents (another path)")
            << QStringList{"home/.cache={disk}/docs"} << documentsOnDisk << QStringList() << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a bind mount of the data disk that holds the documents")
            << QStringList() << QStringList{"{disk}/docs=home/Documents", "{disk}=home/.cache"} << QStringList()
            << QByteArray() << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a link to a cache folder beside the documents on the data disk: emptied")
            << QStringList{"home/.cache={disk}/cache"} << documentsOnDisk << QStringList() << QByteArray()
            << QStringList() << caches << QStringList{"{disk}/cache"} << QString();
        QTest::newRow("~/.cache holds a bind mount of ~/Documents, a mount: not entered")
            << QStringList() << QStringList{"home/Documents=home/.cache/docs"} << QStringList() << QByteArray()
            << QStringList() << caches << QStringList{"home/.cache"} << QString();

        // Other users' folders, and system folders.
        QTest::newRow("~/.cache a link to another user's folder with open subfolders")
            << QStringList{"home/.cache=victim"} << QStringList() << QStringList() << QByteArray() << QStringList()
            << caches << QStringList() << refused;
        QTest::newRow("XDG_CACHE_HOME another user's open folder")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={top}/victim/open"} << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a link to another user's group-writable folder")
            << QStringList{"home/.cache=victim/group"} << QStringList() << QStringList() << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a link to a system folder with an open subfolder")
            << QStringList{"home/.cache=system"} << QStringList() << QStringList() << QByteArray() << QStringList()
            << caches << QStringList() << refused;
        QTest::newRow("another user's entries inside ~/.cache are left and counted")
            << QStringList() << QStringList() << QStringList() << QByteArray()
            << QStringList{"!home/.cache/shared/their.txt", "!home/.cache/theirs.txt"} << caches
            << QStringList{"home/.cache"} << QStringLiteral("Nicht vollständig bereinigt: App-Caches (2 übersprungen)");

        // Settings and data.
        QTest::newRow("XDG_CACHE_HOME=~/.config")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={home}/.config"} << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("XDG_CACHE_HOME=~/.local: the data, the Trash and the keyring")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={home}/.local"} << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("XDG_CACHE_HOME inside the data folder")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={home}/.local/share/keyrings"}
            << QByteArray() << QStringList() << caches << QStringList() << refused;
        QTest::newRow("XDG_CACHE_HOME=~/.config spelled through ..")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={home}/.cache/../.config"} << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a link to ~/.ssh")
            << QStringList{"home/.cache=home/.ssh"} << QStringList() << QStringList() << QByteArray() << QStringList()
            << caches << QStringList() << refused;
        QTest::newRow("~/.cache a bind mount of ~/.gnupg")
            << QStringList() << QStringList{"home/.gnupg=home/.cache"} << QStringList() << QByteArray() << QStringList()
            << caches << QStringList() << refused;
        QTest::newRow("the state folder moved inside ~/.cache: the cache holds it")
            << QStringList() << QStringList() << QStringList{"XDG_STATE_HOME={home}/.cache/state"} << QByteArray()
            << QStringList{"home/.cache/state/app/state.txt"} << caches << QStringList() << refused;
        QTest::newRow("CARGO_HOME=~/.local: its caches are refused, npm's still go")
            << QStringList() << QStringList() << QStringList{"CARGO_HOME={home}/.local"} << QByteArray()
            << QStringList{"home/.local/registry/cache/crate.tar"} << developer << QStringList{"home/.npm/_cacache"}
            << QString();
        QTest::newRow("CARGO_HOME inside the data folder, as tidy setups have it: its caches go")
            << QStringList() << QStringList() << QStringList{"CARGO_HOME={home}/.local/share/cargo"} << QByteArray()
            << QStringList() << developer << QStringList{"home/.local/share/cargo/registry/cache"} << QString();

        // The same reached by bind mounts and other spellings, and the other tasks' folders.
        QTest::newRow("~/.cache a bind mount of another user's folder")
            << QStringList() << QStringList{"victim=home/.cache"} << QStringList() << QByteArray() << QStringList()
            << caches << QStringList() << refused;
        QTest::newRow("XDG_CACHE_HOME another user's open folder, spelled through ..")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={top}/victim/open/deeper/.."}
            << QByteArray() << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache a bind mount of ~/.config")
            << QStringList() << QStringList{"home/.config=home/.cache"} << QStringList() << QByteArray()
            << QStringList() << caches << QStringList() << refused;
        QTest::newRow("~/.cache holds the data disk, mounted there: not entered")
            << QStringList() << QStringList{"{disk}=home/.cache/disk"} << QStringList() << QByteArray() << QStringList()
            << caches << QStringList{"home/.cache"} << QString();
        QTest::newRow("the session logs a link to ~/Documents")
            << QStringList{"home/.local/share/xorg=home/Documents"} << QStringList() << QStringList() << QByteArray()
            << QStringList() << QStringList{"Protokolldateien"} << QStringList()
            << QStringLiteral("Nicht vollständig bereinigt: Protokolldateien");
        QTest::newRow("the session logs emptied, the rest stays")
            << QStringList() << QStringList() << QStringList() << QByteArray() << QStringList()
            << QStringList{"Protokolldateien"} << QStringList{"home/.local/share/xorg"} << QString();

        // The Trash: gio is never asked while the removal left anything in it.
        const QStringList trash{QStringLiteral("Papierkorb leeren")};
        const QStringList trashFolders{"home/.local/share/Trash/files", "home/.local/share/Trash/info"};
        QTest::newRow("the Trash emptied: its files go, nothing else")
            << QStringList() << QStringList() << QStringList() << QByteArray() << QStringList() << trash << trashFolders
            << QString();
        QTest::newRow("the Trash holds a bind mount of ~/Documents")
            << QStringList() << QStringList{"home/Documents=home/.local/share/Trash/files/docs"} << QStringList()
            << QByteArray() << QStringList() << trash << trashFolders << QString();
        QTest::newRow("the Trash holds another user's open folder")
            << QStringList() << QStringList() << QStringList() << QByteArray()
            << QStringList{"!home/.local/share/Trash/files/theirs/notes.txt"} << trash << trashFolders
            << QStringLiteral("Nicht vollständig bereinigt: Papierkorb leeren (1 übersprungen)");

        // The user's folders as the desktop reads user-dirs.dirs.
        QTest::newRow("Pictures moved with blanks around =, ~/.cache a link to it")
            << QStringList{"home/.cache=home/Bilder"} << QStringList() << QStringList()
            << QByteArray("XDG_PICTURES_DIR = \"$HOME/Bilder\"\n") << QStringList() << caches << QStringList()
            << refused;
        QTest::newRow("Pictures moved with a comment after the value, XDG_CACHE_HOME set to it")
            << QStringList() << QStringList() << QStringList{"XDG_CACHE_HOME={home}/Bilder"}
            << QByteArray("XDG_PICTURES_DIR=\"$HOME/Bilder\" # moved\n") << QStringList() << caches << QStringList()
            << refused;
    }

    void onlyTheCachesOwnContentGoes() {
        QFETCH(QStringList, links);
        QFETCH(QStringList, binds);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, userDirs);
        QFETCH(QStringList, extras);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, emptied);
        QFETCH(QString, secondLine);

        if (ticked.contains(QStringLiteral("Papierkorb leeren")) && !gioReplaced_)
            QSKIP("no /usr/bin/gio to stand in for");
        QTemporaryDir dir;
        const QString top = dir.path();
        QVERIFY(::chmod(QFile::encodeName(top).constData(), 0755) == 0);
        SmallFileSystem disk(SmallFileSystem::Kind::tmpfs, 4 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a data disk: ") + disk.error()));
        const QString home = top + QStringLiteral("/home");
        const auto place = [&](QString path) {
            path.replace(QStringLiteral("{disk}"), disk.path())
                .replace(QStringLiteral("{top}"), top)
                .replace(QStringLiteral("{home}"), home);
            return path.startsWith(QLatin1Char('/')) ? path : top + QLatin1Char('/') + path;
        };

        // The user's home: documents, pictures, settings, data, keys, a Trash, and a cache.
        const QStringList homeFiles{"Documents/thesis.txt",
                                    "Documents/sub/photo.raw",
                                    "Pictures/holiday.jpg",
                                    "Bilder/urlaub.jpg",
                                    "Music/song.ogg",
                                    ".config/halvory/halvory.conf",
                                    ".config/otherapp/settings.ini",
                                    ".local/share/keyrings/login.keyring",
                                    ".local/share/Trash/files/old.txt",
                                    ".local/share/Trash/info/old.txt.trashinfo",
                                    ".local/state/app/state.txt",
                                    ".ssh/id_ed25519",
                                    ".gnupg/pubring.kbx",
                                    ".pki/nssdb/cert9.db"};
        for (const QString& file : homeFiles)
            QVERIFY(writeFile(home + QLatin1Char('/') + file, "mine: " + file.toUtf8()));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.npm")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.cache")));
        // Another user's folder with open and group-writable subfolders, and a system folder.
        for (const char* file : {"victim/prefs.conf", "victim/open/notes.txt", "victim/open/deeper/more.txt",
                                 "victim/group/shared.txt", "system/passwd", "system/spool/job.txt"})
            QVERIFY(writeFile(top + QLatin1Char('/') + QLatin1String(file), QByteArray("theirs: ") + file));
        // The data disk: documents and a cache folder of the user's.
        for (const char* file : {"docs/report.odt", "docs/sub/scan.pdf"})
            QVERIFY(writeFile(disk.path() + QLatin1Char('/') + QLatin1String(file), QByteArray("disk: ") + file));
        QVERIFY(QDir().mkpath(disk.path() + QStringLiteral("/cache")));
        if (!userDirs.isEmpty())
            QVERIFY(writeFile(home + QStringLiteral("/.config/user-dirs.dirs"), userDirs));
        for (const QString& extra : extras) {
            const QString path = extra.startsWith(QLatin1Char('!')) ? extra.mid(1) : extra;
            QVERIFY(writeFile(place(path), "extra " + path.toUtf8()));
        }
        // The cache content that may go: all else stays.
        QStringList cacheContent;
        for (const QString& folder : emptied) {
            QVERIFY(writeFile(place(folder) + QStringLiteral("/app/blob"), QByteArray(12000, 'b')));
            QVERIFY(writeFile(place(folder) + QStringLiteral("/.hidden"), "h"));
            QVERIFY(QDir().mkpath(place(folder) + QStringLiteral("/empty/deeper")));
            for (const char* entry : {"app", "app/blob", ".hidden", "empty", "empty/deeper"})
                cacheContent << place(folder) + QLatin1Char('/') + QLatin1String(entry);
            // The home's own files there (the Trash's) go with it.
            for (const QString& file : homeFiles) {
                if ((home + QLatin1Char('/') + file).startsWith(place(folder) + QLatin1Char('/')))
                    cacheContent << home + QLatin1Char('/') + file;
            }
        }

        // Owners and modes: the home and the disk the user's, the victim's folder theirs with an
        // open (0777) and a group-writable (0775, the user's group) folder, the system folder root's.
        QVERIFY(chownTree(home, kRunner, kRunnerGroup));
        QVERIFY(chownTree(disk.path(), kRunner, kRunnerGroup));
        QVERIFY(chownTree(top + QStringLiteral("/victim"), victim_, victim_));
        QVERIFY(::chmod(QFile::encodeName(top + QStringLiteral("/victim/open")).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(top + QStringLiteral("/victim/open/deeper")).constData(), 0777) == 0);
        QVERIFY(::chown(QFile::encodeName(top + QStringLiteral("/victim/group")).constData(), victim_, kRunnerGroup) ==
                0);
        QVERIFY(::chmod(QFile::encodeName(top + QStringLiteral("/victim/group")).constData(), 0775) == 0);
        QVERIFY(::chmod(QFile::encodeName(top + QStringLiteral("/system/spool")).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(home + QStringLiteral("/.ssh")).constData(), 0700) == 0);
        for (const QString& extra : extras) {
            if (!extra.startsWith(QLatin1Char('!')))
                continue;
            // The victim's file, in a folder of theirs that is open to all when it is not the cache itself.
            const QString path = place(extra.mid(1));
            QVERIFY(::chown(QFile::encodeName(path).constData(), victim_, victim_) == 0);
            const QString folder = QFileInfo(path).path();
            if (folder != home + QStringLiteral("/.cache")) {
                QVERIFY(::chown(QFile::encodeName(folder).constData(), victim_, victim_) == 0);
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            }
        }

        // Links and bind mounts, each in place of what was there.
        for (const QString& link : links) {
            const QString at = place(link.section(QLatin1Char('='), 0, 0));
            QDir(at).removeRecursively();
            QVERIFY(QFile::link(place(link.section(QLatin1Char('='), 1)), at));
            QVERIFY(::lchown(QFile::encodeName(at).constData(), kRunner, kRunnerGroup) == 0);
        }
        QStringList mounted;
        for (const QString& bind : binds) {
            const QString target = place(bind.section(QLatin1Char('='), 1));
            QVERIFY(QDir().mkpath(target));
            QVERIFY(::chown(QFile::encodeName(target).constData(), kRunner, kRunnerGroup) == 0);
            QVERIFY2(::mount(QFile::encodeName(place(bind.section(QLatin1Char('='), 0, 0))).constData(),
                             QFile::encodeName(target).constData(), nullptr, MS_BIND, nullptr) == 0,
                     strerror(errno));
            mounted.prepend(target);
        }
        const auto unmountAll = qScopeGuard([&] {
            for (const QString& target : mounted)
                ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        });

        const auto snapshot = [&] {
            QMap<QString, QByteArray> entries;
            snapshotInto(entries, QStringLiteral("{top}"), top);
            snapshotInto(entries, QStringLiteral("{disk}"), disk.path());
            return entries;
        };
        QMap<QString, QByteArray> before = snapshot();
        const auto label = [&](const QString& path) {
            return path.startsWith(disk.path() + QLatin1Char('/'))
                       ? QStringLiteral("{disk}") + path.mid(disk.path().size())
                       : QStringLiteral("{top}") + path.mid(top.size());
        };
        for (const QString& path : cacheContent)
            before.remove(label(path));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "npm_config_cache", "CARGO_HOME",
              "GRADLE_USER_HOME", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("clean"));
        env.insert(QStringLiteral("HALVORY_TEST_TICK"), ticked.join(QLatin1Char(',')));
        env.insert(QStringLiteral("HOME"), home);
        for (const QString& variable : environment)
            env.insert(variable.section(QLatin1Char('='), 0, 0), place(variable.section(QLatin1Char('='), 1)));
        child.setProcessEnvironment(env);
        child.start(setpriv_,
                    {QStringLiteral("--reuid=%1").arg(kRunner), QStringLiteral("--regid=%1").arg(kRunnerGroup),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
        const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput()).object();

        // What was lost first: a file of anyone's outside the caches' own content is the fault.
        const QStringList losses = lossesBetween(before, snapshot());
        QVERIFY2(losses.isEmpty(), qPrintable(losses.join(QLatin1Char('\n'))));
        for (const QString& path : cacheContent)
            QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
        const QString report = result.value(QStringLiteral("report")).toString();
        QVERIFY2(report.startsWith(QStringLiteral("Fertig – jetzt ")), qPrintable(report));
        QCOMPARE(report.section(QLatin1Char('\n'), 1), secondLine);
        // A refused cache folder cannot be measured either.
        if (secondLine == QStringLiteral("Nicht vollständig bereinigt: App-Caches"))
            QCOMPARE(result.value(QStringLiteral("sizes")).toObject().value(QStringLiteral("App-Caches")).toString(),
                     QStringLiteral("Größe unbekannt"));
    }

    // A cache folder that is a bind mount of a folder whose file system is mounted nowhere else
    // in sight: what it holds cannot be judged, so it is no task's folder.
    void aBindMountWhoseSourceIsOutOfSightIsRefused_data() {
        QTest::addColumn<bool>("sourceInSight");
        QTest::newRow("its file system mounted elsewhere too: judged by that source") << true;
        QTest::newRow("its file system mounted nowhere else: refused") << false;
    }
    void aBindMountWhoseSourceIsOutOfSightIsRefused() {
        QFETCH(bool, sourceInSight);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.cache")));
        SmallFileSystem disk(SmallFileSystem::Kind::tmpfs, 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a data disk: ") + disk.error()));
        QVERIFY(writeFile(disk.path() + QStringLiteral("/sub/blob"), "cache"));
        const QByteArray cache = QFile::encodeName(home + QStringLiteral("/.cache"));
        QVERIFY(::mount(QFile::encodeName(disk.path() + QStringLiteral("/sub")).constData(), cache.constData(), nullptr,
                        MS_BIND, nullptr) == 0);
        const auto unmount = qScopeGuard([&] { ::umount2(cache.constData(), MNT_DETACH); });
        if (!sourceInSight)
            QVERIFY(::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH) == 0);
        const auto protectedFolders = ProtectedFolders::of(home, {});
        QVERIFY(protectedFolders);
        bool refused = false;
        const UniqueFd fd =
            openTaskFolder(home + QStringLiteral("/.cache"), *protectedFolders, FolderUse::cache, &refused);
        QCOMPARE(bool(fd), sourceInSight);
        QCOMPARE(refused, !sourceInSight);
    }

private:
    QString setpriv_;
    uid_t victim_ = 0;
    QTemporaryDir tools_;
    bool gioReplaced_ = false;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariable("HALVORY_TEST_CHILD") == QLatin1String("clean"))
        return runCleanupAsChild();
    TestHostileHome test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_home.moc"
