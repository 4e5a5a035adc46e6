// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "TreeWalk.h"
#include "VolumeProbe.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>
#include <sys/statvfs.h>

// The menu's purgeable row shows what the Trash on the watched volume holds, read by the real
// probe from a home folder of the test's own, on a worker.
class TestPurgeableRow : public QObject {
    Q_OBJECT
private slots:
    void init() { clearPreferences(); }
    void theRowShowsTheTrashOnTheVolume();
    void aSlowReadHoldsUpNeitherTheCheckNorTheNext();
    void anAbsurdCacheIsNotShown();
    void theAccountsProbeReadsTheHomesTrash();
};

namespace {

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(text);
}

// Holds the walks of the Trash reader until opened; counts them. Opened when it goes, so that a
// failed test leaves no reader waiting.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;

    ~Gate() { release(); }
    std::optional<std::int64_t> walk(int fd) {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        // The bound only keeps a test that failed from hanging for good.
        changed.wait_for(lock, std::chrono::minutes(2), [this] { return open; });
        lock.unlock();
        return allocatedBytesBelow(fd);
    }
    int walks() {
        const std::lock_guard lock(mutex);
        return entered;
    }
    void release() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Waits for the monitor's read of the Trash to end (the bound only ends a test that failed).
struct MonitorIdle {
    explicit MonitorIdle(StorageMonitor& watched) : monitor(watched) {}
    StorageMonitor& monitor;
    bool wait() {
        return QTest::qWaitFor([this] { return !monitor.readingTrash(); }, 120000);
    }
};

// A delegate of the test's own on `probe`, with fakes for what needs a desktop.
struct ProbeRig {
    FakeClock clock;
    FakeNotifier notifier;
    FakeLoginItem login;
    Preferences preferences;
    QTemporaryDir state;
    std::unique_ptr<AppDelegate> delegate;

    explicit ProbeRig(VolumeProbe probe) {
        preferences.setDidSetupLogin(true);
        AppServices services = fakeServices(clock, notifier, login, preferences); // no walk of the machine's home
        services.probe = std::move(probe);
        services.volume = [] { return QStringLiteral("/"); };
        services.historyPath = state.filePath(QStringLiteral("history.csv"));
        delegate = std::make_unique<AppDelegate>(services);
    }
    QString row() const { return delegate->tray().purgeableAction()->text(); }
};

// A Trash in `home` with one trashed folder of `bytes` that no cache line describes.
QString trashWithAFolder(const QString& home, qint64 bytes) {
    const QString trash = home + QStringLiteral("/.local/share/Trash");
    QDir().mkpath(trash + QStringLiteral("/files/project"));
    QDir().mkpath(trash + QStringLiteral("/info"));
    writeText(trash + QStringLiteral("/files/project/data"), QByteArray(bytes, 'p'));
    writeText(trash + QStringLiteral("/info/project.trashinfo"), "[Trash Info]\nPath=/p\n");
    return trash;
}

} // namespace

void TestPurgeableRow::theRowShowsTheTrashOnTheVolume() {
    Preferences().setDidSetupLogin(true);
    QTemporaryDir home;
    const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/film project")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/notes")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    writeText(trash + QStringLiteral("/files/film project/cut.mov"), QByteArray(8192, 'm'));
    writeText(trash + QStringLiteral("/files/notes/a.txt"), QByteArray(8192, 'n'));
    writeText(trash + QStringLiteral("/info/film project.trashinfo"), "[Trash Info]\nPath=/x\n");
    writeText(trash + QStringLiteral("/info/notes.trashinfo"), "[Trash Info]\nPath=/y\n");
    // The desktop's cache knows the film project's size; the notes folder is walked.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(trash + QStringLiteral("/info/film project.trashinfo")).constData(), &info), 0);
    writeText(trash + QStringLiteral("/directorysizes"),
              "2500000000 " + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + " film%20project\n");

    std::atomic<int> walks = 0;
    ProbeRig rig(volumeProbe(home.path(), trash, [&walks](int fd) {
        ++walks;
        return allocatedBytesBelow(fd);
    }));
    MonitorIdle idle(rig.delegate->monitor());

    rig.delegate->monitor().checkNow();
    QVERIFY(idle.wait());
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: 2,5 GB"));
    QCOMPARE(walks, 1);
    rig.delegate->monitor().checkNow();
    QVERIFY(idle.wait());
    QCOMPARE(walks, 1);

    // Emptied, the Trash holds nothing.
    QVERIFY(QDir(trash + QStringLiteral("/files")).removeRecursively());
    QVERIFY(QDir(trash + QStringLiteral("/info")).removeRecursively());
    QVERIFY(QFile::remove(trash + QStringLiteral("/directorysizes")));
    rig.delegate->monitor().checkNow();
    QVERIFY(idle.wait());
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: 0,0 GB"));
}

// While the reader is held inside its walk, checks complete with their figures, start no second
// read, and show the last figure; the held read's figure arrives once it is let go.
void TestPurgeableRow::aSlowReadHoldsUpNeitherTheCheckNorTheNext() {
    QTemporaryDir home;
    const QString trash = trashWithAFolder(home.path(), 100'000);
    Gate gate;
    VolumeProbe probe = volumeProbe(home.path(), trash, [&gate](int fd) { return gate.walk(fd); });
    Capacity figures{60'000'000'000, 0, 200'000'000'000};
    int capacityReads = 0;
    probe.capacity = [&] {
        ++capacityReads;
        return std::optional<Capacity>(figures);
    };
    ProbeRig rig(probe);
    StorageMonitor& monitor = rig.delegate->monitor();
    QSignalSpy checked(&monitor, &StorageMonitor::checked);
    QSignalSpy read(&monitor, &StorageMonitor::purgeableRead);

    monitor.checkNow();
    QCOMPARE(checked.size(), 1);
    QCOMPARE(rig.delegate->tray().infoAction()->text(), QStringLiteral("Frei: 60,0 GB von 200 GB"));
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: wird berechnet …"));
    QTRY_COMPARE(gate.walks(), 1);
    QVERIFY(monitor.readingTrash());

    // The reader is held: the next check still reads and shows the free figures at once.
    figures.free = 55'000'000'000;
    monitor.checkNow();
    QCOMPARE(checked.size(), 2);
    QCOMPARE(capacityReads, 2);
    QCOMPARE(rig.delegate->tray().infoAction()->text(), QStringLiteral("Frei: 55,0 GB von 200 GB"));
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: wird berechnet …"));
    QVERIFY(monitor.readingTrash());

    MonitorIdle idle(monitor);
    gate.release();
    QVERIFY(idle.wait());
    QCOMPARE(gate.walks(), 1); // the second check started no read of its own
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: 0,0 GB"));
    QCOMPARE(checked.size(), 2); // the figure came on its own, not as another check

    // A later check shows the last figure while its own read runs.
    writeText(trash + QStringLiteral("/files/film.mov"), QByteArray(3'000'000, 'f'));
    monitor.checkNow();
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: 0,0 GB"));
    QVERIFY(idle.wait());
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: 0,0 GB"));
    QCOMPARE(read.size(), 2);
    QVERIFY(read.last().at(0).value<StorageStatus>().capacity.purgeable > 3'000'000);
}

// Cache lines of 9e18 bytes for real trashed folders: the row shows what the folders hold.
void TestPurgeableRow::anAbsurdCacheIsNotShown() {
    QTemporaryDir home;
    const QString trash = trashWithAFolder(home.path(), 100'000);
    QByteArray cache;
    for (const QString& name : {QStringLiteral("project"), QStringLiteral("second"), QStringLiteral("third")}) {
        QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/") + name));
        writeText(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"), "[Trash Info]\nPath=/p\n");
        struct stat info {};
        QCOMPARE(
            ::stat(
                QFile::encodeName(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")).constData(),
                &info),
            0);
        cache += "9000000000000000000 " + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + ' ' +
                 name.toUtf8() + '\n';
    }
    writeText(trash + QStringLiteral("/directorysizes"), cache);
    ProbeRig rig(volumeProbe(home.path(), trash));
    MonitorIdle idle(rig.delegate->monitor());
    QSignalSpy figures(&rig.delegate->monitor(), &StorageMonitor::purgeableRead);
    rig.delegate->monitor().checkNow();
    QVERIFY(idle.wait());
    QCOMPARE(rig.row(), QStringLiteral("Zusätzlich bereinigbar: 0,0 GB"));
    QCOMPARE(figures.size(), 1);
    const Capacity read = figures.first().at(0).value<StorageStatus>().capacity;
    QVERIFY(read.purgeable >= 100'000);
    QVERIFY(read.purgeable <= read.total - read.free);
}

// The probe the program uses, on the test's home folder (HOME, see CMakeLists.txt): other Trash
// folders on the build machine's volume may add to it, so what the home's Trash adds is compared.
void TestPurgeableRow::theAccountsProbeReadsTheHomesTrash() {
    const QString home = QFile::decodeName(qgetenv("HOME"));
    const QString trash = home + QStringLiteral("/.local/share/Trash");
    QVERIFY(QDir(trash).removeRecursively() || !QFile::exists(trash));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    const VolumeProbe probe = watchedVolumeProbe();
    const std::optional<Capacity> capacity = probe.capacity();
    QVERIFY(capacity);
    const std::int64_t used = capacity->total - capacity->free;
    const std::int64_t empty = probe.trash(used);

    writeText(trash + QStringLiteral("/files/big.iso"), QByteArray(3'000'000, 'i'));
    writeText(trash + QStringLiteral("/info/big.iso.trashinfo"), "[Trash Info]\nPath=/big.iso\n");
    struct stat file {
    }, info{};
    QCOMPARE(::lstat(QFile::encodeName(trash + QStringLiteral("/files/big.iso")).constData(), &file), 0);
    QCOMPARE(::lstat(QFile::encodeName(trash + QStringLiteral("/info/big.iso.trashinfo")).constData(), &info), 0);
    QCOMPARE(probe.trash(used) - empty, static_cast<std::int64_t>(file.st_blocks + info.st_blocks) * 512);
}

QTEST_MAIN(TestPurgeableRow)
#include "tst_purgeablerow.moc"
