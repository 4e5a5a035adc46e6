// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandIns.h"

#include "AppleEnvironment.h"
#include "Catalogue.h"
#include "TreeWalk.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ftw.h>
#include <thread>

namespace {

constexpr uid_t kNobody = 65534;

// Callback for nftw: a nonzero return ends the walk and becomes nftw's own result, so a caller
// that gets 0 knows every entry changed owner. lchown changes a symbolic link itself and leaves
// its target alone.
int chownToNobody(const char* path, const struct stat*, int, FTW*) {
    return lchown(path, kNobody, kNobody);
}

// Runs `work` on a thread of its own as nobody when this is root (the threads it starts are
// nobody's too), else as the current user. False when the rights could not be dropped.
bool asOrdinaryUser(const std::function<void()>& work) {
    if (geteuid() != 0) {
        work();
        return true;
    }
    bool dropped = false;
    std::thread thread([&] {
        // Raw system calls change the calling thread only, while the C library's wrappers would
        // change the whole process and take root from the test itself. The order matters: the user
        // goes last, since groups can no longer be changed once root is given up.
        if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0 ||
            syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0)
            return;
        // Set only after all three calls succeeded, and read by the caller after join, so no lock
        // is needed.
        dropped = true;
        work();
    });
    thread.join();
    return dropped;
}

// The result refers into `tasks`, so that vector must outlive it. An unknown title ends the
// program through qFatal, so there is no return after the loop.
const CleanupTask& taskTitled(const std::vector<CleanupTask>& tasks, const QString& title) {
    for (const auto& task : tasks) {
        if (task.title == title)
            return task;
    }
    qFatal("no task %s", qPrintable(title));
}

} // namespace

// Lets the enum be a column type for addColumn and QFETCH. It has to stand outside any namespace.
Q_DECLARE_METATYPE(TaskOutcome::Kind)

// What a task's run reports: done, partly done with the number of items left, or failed with the
// reason, on real trees and real tool processes.
class OutcomesTest : public QObject {
    Q_OBJECT
private slots:
    void eachRunReportsHowItEnded_data() {
        QTest::addColumn<QString>("title");
        // The setup text is matched literally in the test: a "+locked" ending adds a
        // write-protected folder, a "trash" beginning puts it in the Trash rather than the cache,
        // and the others are compared whole. A misspelt one would silently build the plain tree.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<TaskOutcome::Kind>("kind");
        QTest::addColumn<qint64>("notRemoved");
        QTest::addColumn<QString>("reason"); // the start of it
        using K = TaskOutcome::Kind;
        QTest::newRow("a cache folder emptied whole is done")
            << QStringLiteral("App-Caches") << QStringLiteral("cache") << K::done << qint64(0) << QString();
        // The count is of the files `one` and `two`; the folder `locked` holding them stays as
        // well but is not counted.
        QTest::newRow("two files in a folder the user may not change are two items left")
            << QStringLiteral("App-Caches") << QStringLiteral("cache+locked") << K::partlyDone << qint64(2)
            << QString();
        QTest::newRow("a cache folder that leads to ~/Documents is refused: failed, nothing touched")
            << QStringLiteral("App-Caches") << QStringLiteral("cache->Documents") << K::failed << qint64(0)
            << QStringLiteral("refused");
        QTest::newRow("a cache folder that cannot be read fails, as its size is unknown")
            << QStringLiteral("App-Caches") << QStringLiteral("cache unreadable") << K::failed << qint64(0)
            << QStringLiteral("the folder could not be read");
        QTest::newRow("a missing cache folder has nothing to remove: done")
            << QStringLiteral("App-Caches") << QStringLiteral("no cache") << K::done << qint64(0) << QString();
        QTest::newRow("a Trash with a folder the user may not change is partly done")
            << QStringLiteral("Papierkorb leeren") << QStringLiteral("trash+locked") << K::partlyDone << qint64(2)
            << QString();
        QTest::newRow("the simulator tool exiting with 1 fails")
            << QStringLiteral("Nicht mehr nutzbare Simulatoren") << QStringLiteral("xcrun exit 1") << K::failed
            << qint64(0) << QStringLiteral("simctl delete exited with status 1");
        QTest::newRow("the simulator tool running past its limit fails")
            << QStringLiteral("Nicht mehr nutzbare Simulatoren") << QStringLiteral("xcrun hangs") << K::failed
            << qint64(0) << QStringLiteral("simctl delete did not finish within 300 ms");
        QTest::newRow("the simulator tool succeeding is done")
            << QStringLiteral("Nicht mehr nutzbare Simulatoren") << QStringLiteral("xcrun exit 0") << K::done
            << qint64(0) << QString();
    }

    void eachRunReportsHowItEnded() {
        QFETCH(QString, title);
        QFETCH(QString, setup);
        QFETCH(TaskOutcome::Kind, kind);
        QFETCH(qint64, notRemoved);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        CleanupEnvironment env = CleanupEnvironment::standard();
        env.home = dir.filePath(QStringLiteral("home"));
        AppleEnvironment apple;
        apple.xcrun = dir.filePath(QStringLiteral("tools/xcrun"));
        env.gio = dir.filePath(QStringLiteral("tools/gio"));
        // With these three empty, the tasks are expected to use the places under env.home that are
        // built below.
        env.cacheHome.clear();
        env.dataHome.clear();
        env.configHome.clear();
        // Short enough that the tool sleeping for 60 seconds is cut off quickly. The expected
        // reason quotes this figure, so the two must change together.
        apple.limits.simulatorDelete = std::chrono::milliseconds(300);
        const QString cache = env.home + QStringLiteral("/.cache");
        const QString trash = env.home + QStringLiteral("/.local/share/Trash");
        const QString documents = env.home + QStringLiteral("/Documents");
        QVERIFY(writeFile(documents + QStringLiteral("/thesis.txt"), "keep"));
        QVERIFY(writeFile(cache + QStringLiteral("/app/blob"), QByteArray(9000, 'b')));
        QVERIFY(writeFile(trash + QStringLiteral("/files/old.txt"), "old"));
        QVERIFY(writeFile(trash + QStringLiteral("/info/old.txt.trashinfo"), "[Trash Info]\n"));
        QVERIFY(QDir().mkpath(env.home + QStringLiteral("/Library/Developer/CoreSimulator/Devices")));
        QVERIFY(writeTool(env.gio, "", 0)); // does nothing and says so, as gio without gvfs
        QVERIFY(writeTool(apple.xcrun, setup == QLatin1String("xcrun hangs") ? "sleep 60" : "",
                          setup == QLatin1String("xcrun exit 1") ? 1 : 0));
        QVERIFY(::chmod(QFile::encodeName(env.gio).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(apple.xcrun).constData(), 0755) == 0);
        // The real folder has to go first, as QFile::link does not replace an existing entry.
        if (setup == QLatin1String("cache->Documents")) {
            QVERIFY(QDir(cache).removeRecursively());
            QVERIFY(QFile::link(documents, cache));
        }
        if (setup == QLatin1String("no cache"))
            QVERIFY(QDir(cache).removeRecursively());
        // Done while still root, once the common tree is complete. FTW_PHYS keeps the walk from
        // following links, so a cache that links to Documents is handled as a link. The 32 limits
        // how many folders nftw holds open at once.
        if (::geteuid() == 0)
            QVERIFY(::nftw(QFile::encodeName(dir.path()).constData(), chownToNobody, 32, FTW_PHYS) == 0);
        // A folder of the user's own without write access (another user's would be left alone unasked).
        QString locked;
        if (setup.endsWith(QLatin1String("+locked"))) {
            locked = (setup.startsWith(QLatin1String("trash")) ? trash + QStringLiteral("/files") : cache) +
                     QStringLiteral("/locked");
            // These files are made after the walk above, so they need their own change of owner.
            // The mode comes last: removing an entry needs write access to its folder, and 0555
            // denies that even to the owner.
            QVERIFY(writeFile(locked + QStringLiteral("/one"), "1"));
            QVERIFY(writeFile(locked + QStringLiteral("/two"), "2"));
            if (::geteuid() == 0)
                QVERIFY(::nftw(QFile::encodeName(locked).constData(), chownToNobody, 32, FTW_PHYS) == 0);
            QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        }
        if (setup == QLatin1String("cache unreadable"))
            QVERIFY(::chmod(QFile::encodeName(cache).constData(), 0300) == 0);
        const QStringList documentsBefore = treeOf(documents);

        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, title);
        TaskOutcome outcome;
        // `task` and `outcome` are captured by reference, which is sound because the helper joins
        // its thread before returning.
        QVERIFY(asOrdinaryUser([&] { outcome = task.run({}); }));
        // Access is given back before the comparisons, because a failing one returns at once and
        // the temporary folder could then not be deleted by an ordinary user.
        if (!locked.isEmpty())
            QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0755) == 0);
        if (setup == QLatin1String("cache unreadable"))
            QVERIFY(::chmod(QFile::encodeName(cache).constData(), 0755) == 0);

        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.notRemoved, notRemoved);
        QVERIFY2(outcome.reason.startsWith(reason), qPrintable(outcome.reason));
        // Checked for every row, though it matters most where the cache is a link to this folder.
        QCOMPARE(treeOf(documents), documentsBefore);
        if (!locked.isEmpty()) {
            const QString top = setup.startsWith(QLatin1String("trash")) ? trash + QStringLiteral("/files") : cache;
            // Everything removable must be gone: `app/blob` from the cache, or `old.txt` from the
            // Trash, with only the locked folder and its two files left.
            QCOMPARE(treeOf(top), (QStringList{"locked", "locked/one", "locked/two"}));
        }
    }

    // Quitting sets the flag; the walkers look at it before each entry, so a walk asked to stop
    // before it began leaves everything as it was.
    void aCancelledWalkLeavesTheRestAsItWas() {
        QTemporaryDir dir;
        for (int i = 0; i < 50; ++i)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("f%1/g/file").arg(i)), "x"));
        const QStringList before = treeOf(dir.path());
        CancelToken cancel;
        cancel.cancel();
        const QByteArray path = QFile::encodeName(dir.path());
        QCOMPARE(allocatedBytesBelow(path.constData(), cancel), std::optional<std::int64_t>());
        // The result is 0 here and also after the full removal below, so only the comparison of
        // the trees tells a stopped walk from a finished one.
        QCOMPARE(removeEverythingBelow(path.constData(), cancel), std::int64_t(0));
        QCOMPARE(treeOf(dir.path()), before);
        QCOMPARE(removeEverythingBelow(path.constData(), CancelToken()), std::int64_t(0));
        QCOMPARE(treeOf(dir.path()), QStringList());
    }

    void partsOfOneRunAddUp() {
        TaskOutcome outcome = TaskOutcome::done();
        outcome += TaskOutcome::partlyDone(2);
        outcome += TaskOutcome::done();
        outcome += TaskOutcome::partlyDone(3);
        // Counts are summed, 2 + 3 = 5, and a done part in between changes nothing.
        QCOMPARE(outcome, TaskOutcome::partlyDone(5));
        outcome += TaskOutcome::failed(QStringLiteral("tool"));
        outcome += TaskOutcome::partlyDone(1);
        // A failure outweighs both the 5 items before it and the 1 after it, and keeps its reason.
        QCOMPARE(outcome, TaskOutcome::failed(QStringLiteral("tool")));
        QCOMPARE(TaskOutcome::partlyDone(0), TaskOutcome::done());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(OutcomesTest)
#include "tst_outcomes.moc"
