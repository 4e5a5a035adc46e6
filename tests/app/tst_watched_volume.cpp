// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "window/WindowTestSupport.h"

#include "AppDelegate.h"
#include "CleanupWindowController.h"
#include "DiskSpace.h"
#include "FakeNotifier.h"
#include "Format.h"
#include "Home.h"
#include "NoFolderMeasure.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Set up by main() before anything runs: a home folder on a tmpfs of its own, mounted in a mount
// namespace of this process alone, so nothing is left mounted whatever happens to the test.
QString gVolume;    // the tmpfs's mount point
QString gElsewhere; // a bind mount of a folder of that tmpfs
QString gWhyNot;    // why there is none

// 1 GiB, or 1073741824 bytes. It is given to the tmpfs as its size and later expected as the total
// that the probe reports.
const std::int64_t kVolumeBytes = 1LL << 30;

std::string scratchFolder() {
    // mkdtemp writes the name it chose over the six X, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/halvory-volume-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) : std::string();
}

// Reads errno, so it has to be called straight after the call that failed. It returns false so
// that mountHome can note the reason and leave in one statement.
bool failed(const char* what) {
    gWhyNot = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// A separate /home: <scratch>/home is a tmpfs, and HOME is <scratch>/home/user.
bool mountHome() {
    // Gives the process its own copy of the mount table. This needs privileges that an ordinary
    // user or a container often lacks, and then the tests that depend on the mount are skipped.
    if (unshare(CLONE_NEWNS) != 0)
        return failed("no mount namespace of our own (unshare)");
    // The copied mounts can still be shared with the namespace they came from. Without this step,
    // the mounts made below could spread to the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("mounts cannot be made private");
    const std::string scratch = scratchFolder();
    if (scratch.empty())
        return failed("mkdtemp");
    const std::string volume = scratch + "/home";
    const std::string elsewhere = scratch + "/elsewhere";
    if (mkdir(volume.c_str(), 0755) != 0 || mkdir(elsewhere.c_str(), 0755) != 0)
        return failed("mkdir");
    const std::string options = "size=" + std::to_string(kVolumeBytes) + ",mode=0755";
    if (mount("halvory-home", volume.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return failed("tmpfs cannot be mounted");
    const std::string user = volume + "/user";
    const std::string data = user + "/data";
    if (mkdir(user.c_str(), 0700) != 0 || mkdir(data.c_str(), 0700) != 0)
        return failed("mkdir on the tmpfs");
    // The bind mount shows the same file system at a second place. Its device number equals that
    // of the volume, so the number alone cannot tell the two mount points apart.
    if (mount(data.c_str(), elsewhere.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return failed("bind mount");
    if (symlink(user.c_str(), (scratch + "/link-to-home").c_str()) != 0)
        return failed("symlink");
    setenv("HOME", user.c_str(), 1);
    // The paths are stored only after each step has succeeded. A non-empty gVolume therefore means
    // that the setup is complete, and the tests rely on that.
    gVolume = QString::fromStdString(volume);
    gElsewhere = QString::fromStdString(elsewhere);
    return true;
}

struct Figures {
    std::int64_t free = 0;
    std::int64_t total = 0;
};

Figures figuresOf(const QString& path) {
    struct statvfs info {};
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // statvfs counts blocks in units of f_frsize, which can differ from f_bsize. f_bavail leaves
    // out the blocks reserved for root.
    const auto unit = static_cast<std::int64_t>(info.f_frsize);
    return {static_cast<std::int64_t>(info.f_bavail) * unit, static_cast<std::int64_t>(info.f_blocks) * unit};
}

QString sizeText(std::int64_t bytes) {
    return formatGB(gb(bytes));
}

bool write(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Real bytes are written in blocks of 1 MiB, because a sparse file would take up no space and
    // freeing it would win nothing.
    const QByteArray block(1 << 20, 'c');
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return false;
    }
    // Hands the buffered rest to the kernel, so that the space counts as used before the figures
    // are read, and reports a write that fails at this late point.
    return file.flush();
}

// This is a macro because QSKIP returns from the function it stands in. Inside a helper it would
// leave just the helper, and the test would run on.
#define REQUIRE_MOUNTED_HOME()                                                                                         \
    do {                                                                                                               \
        if (gVolume.isEmpty())                                                                                         \
            QSKIP(qPrintable(QStringLiteral("no home on a file system of its own here: ") + gWhyNot));                 \
    } while (false)

} // namespace

// The watched volume is the file system of the home folder, where the cleanup frees space.
class TestWatchedVolume : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { clearPreferences(); }

    // The menu's row names the volume only where it is not the root.
    void theInfoRowNamesAVolumeOtherThanTheRoot_data() {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("row");
        QTest::newRow("the root is not named") << "/"
                                               << "Frei: 150 GB von 494 GB";
        QTest::newRow("a volume that is not told is taken as the root") << ""
                                                                        << "Frei: 150 GB von 494 GB";
        QTest::newRow("a home partition is named") << "/home"
                                                   << "Frei auf /home: 150 GB von 494 GB";
        QTest::newRow("a name with blanks and a percent sign stays as it is")
            << "/mnt/Daten 100%"
            << "Frei auf /mnt/Daten 100%: 150 GB von 494 GB";
    }
    void theInfoRowNamesAVolumeOtherThanTheRoot() {
        QFETCH(QString, mountPoint);
        QFETCH(QString, row);
        AppRig rig;
        rig.volume = mountPoint;
        // The row is read after a check because the check is what brings the new volume name into
        // the menu.
        rig.delegate.monitor().checkNow();
        QCOMPARE(rig.delegate.tray().infoAction()->text(), row);
    }

    void theMountPointIsFoundWithoutProc_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mountPoint");
        QTest::newRow("the root") << "/"
                                  << "/";
        // Without the mounted home the paths below do not exist, so the root row is tested alone
        // instead of skipping the whole function.
        if (gVolume.isEmpty())
            return;
        QTest::newRow("the home folder on its own file system") << homeFolder() << gVolume;
        QTest::newRow("the mount point itself") << gVolume << gVolume;
        QTest::newRow("deep inside") << homeFolder() + QStringLiteral("/data") << gVolume;
        QTest::newRow("a bind mount of a folder of the same file system") << gElsewhere << gElsewhere;
        QTest::newRow("a link to the home folder is followed")
            << QFileInfo(gVolume).path() + QStringLiteral("/link-to-home") << gVolume;
        // From the root of the tmpfs, ".." leads to the scratch folder, and the same happens from
        // the bind mount. The path therefore crosses both mounts before it ends in the home
        // folder.
        QTest::newRow("a path through .. is resolved")
            << gVolume + QStringLiteral("/../elsewhere/../home/user") << gVolume;
    }
    void theMountPointIsFoundWithoutProc() {
        QFETCH(QString, path);
        QFETCH(QString, mountPoint);
        QCOMPARE(mountPointOf(QFile::encodeName(path).constData()), mountPoint);
        // A path that does not exist gives an empty name, which the info row treats like the root.
        QCOMPARE(mountPointOf("/no/such/folder"), QString());
    }

    void theProbeReadsTheHomeFoldersFileSystem() {
        REQUIRE_MOUNTED_HOME();
        const std::optional<Capacity> capacity = diskSpace();
        QVERIFY(capacity);
        QCOMPARE(capacity->total, kVolumeBytes);
        QCOMPARE(capacity->total, figuresOf(gVolume).total);
        // Makes sure the check means something: if the root had the same size, a probe that read
        // the wrong file system would pass too.
        QVERIFY(capacity->total != figuresOf(QStringLiteral("/")).total);
        QCOMPARE(watchedVolume(), gVolume);
        QCOMPARE(capacity->purgeable, 0);
    }

    // The real delegate and window on real files: the check names the volume, and a cleanup run
    // reports the space it won there.
    void theCleanupReportsTheSpaceWonOnTheHomeVolume() {
        REQUIRE_MOUNTED_HOME();
        const qint64 cached = 300LL << 20;
        QVERIFY(write(homeFolder() + QStringLiteral("/.cache/browser/cache2/big"), cached));
        // The small volume is far below the red threshold: the warning goes to a notifier that
        // only records it, so no fallback alert waits for an answer.
        FakeNotifier notifier;
        AppServices services;
        services.measureFolders = measureNothing(); // no walk of the machine's home
        services.notifier = &notifier;
        AppDelegate delegate{services};
        delegate.monitor().checkNow();
        const Figures before = figuresOf(gVolume);
        QCOMPARE(delegate.tray().infoAction()->text(),
                 QStringLiteral("Frei auf %1: %2 von %3").arg(gVolume, sizeText(before.free), sizeText(before.total)));

        delegate.cleanup().open();
        CleanupWindowController* controller = delegate.cleanup().controller();
        WindowParts parts(*controller);
        QTRY_VERIFY(!parts.sizeTexts().contains(QStringLiteral("wird berechnet …")));
        QVERIFY(parts.checkbox(0)->isChecked()); // the caches
        triggerRun(*controller);
        QTRY_VERIFY_WITH_TIMEOUT(parts.status()->text().startsWith(QStringLiteral("Fertig")), 30000);

        const Figures after = figuresOf(gVolume);
        QVERIFY(after.free - before.free >= cached);
        QCOMPARE(parts.status()->text(), QStringLiteral("Fertig – jetzt %1 frei (+%2).")
                                             .arg(sizeText(after.free), sizeText(after.free - before.free)));
        QCOMPARE(delegate.tray().infoAction()->text(),
                 QStringLiteral("Frei auf %1: %2 von %3").arg(gVolume, sizeText(after.free), sizeText(after.total)));
    }
};

int main(int argc, char** argv) {
    // unshare acts on the calling thread, and threads started later inherit its mounts, so this
    // has to come before Qt starts any. The result can be ignored because a failure leaves gVolume
    // empty, and the tests look at that.
    mountHome(); // before the first thread and before anything reads the home folder
    QApplication app(argc, argv);
    TestWatchedVolume test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watched_volume.moc"
