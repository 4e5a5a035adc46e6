// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandIns.h"

#include "Catalogue.h"
#include "CloudDrive.h"
#include "FileSystem.h"
#include "Simulators.h"

#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <thread>

#include <unistd.h>

namespace {

// The fixed clock and the item dates both count from this moment, so ages do not depend on the day
// the tests run. oldUploadedFile(now) puts the last access 400 days earlier, on 28 April 2023, far
// beyond the 30 days named in the iCloud task's text.
const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

// These titles serve twice: as the expected texts and as the keys by which taskTitled finds a
// task. They must match the catalogue's wording to the letter, umlauts included.
const QString cachesTitle = QStringLiteral("App-Caches");
const QString logsTitle = QStringLiteral("Protokolldateien");
const QString buildDataTitle = QStringLiteral("Xcode-Build-Daten");
const QString simulatorsTitle = QStringLiteral("Nicht mehr nutzbare Simulatoren");
const QString deviceSupportTitle = QStringLiteral("iOS-Geräte-Support");
const QString iCloudTitle = QStringLiteral("iCloud-Drive-Dateien auslagern");
const QString trashTitle = QStringLiteral("Papierkorb leeren");

QStringList titlesOf(const std::vector<CleanupTask>& tasks) {
    QStringList titles;
    for (const auto& task : tasks)
        titles.append(task.title);
    return titles;
}

// The result refers into `tasks`, so the vector has to outlive it; that is why the tests keep the
// catalogue in a local variable first. An unknown title ends the whole test program through
// qFatal, which does not return, so no value is needed after the loop.
const CleanupTask& taskTitled(const std::vector<CleanupTask>& tasks, const QString& title) {
    for (const auto& task : tasks) {
        if (task.title == title)
            return task;
    }
    qFatal("no task %s", qPrintable(title));
}

// Item states that hold the first question until released, so that a test can start something
// else while a walk is under way.
class HeldItemStates final : public ItemStates {
public:
    explicit HeldItemStates(std::shared_ptr<const ItemStates> table) : table_(std::move(table)) {}

    std::optional<ItemState> state(const QString& path) const override {
        {
            std::unique_lock lock(mutex_);
            // Only the question that finds held_ still false waits. Later ones pass straight
            // through, even before the release, so a second walk started meanwhile would not be
            // stopped here and would show up in the table's count.
            if (!held_) {
                held_ = true;
                changed_.notify_all();
                // Waiting gives up the mutex, which lets waitUntilHeld and release take it. The
                // predicate covers spurious wake-ups and also a release that came before the first
                // question: released_ is then already true and the wait ends at once.
                changed_.wait(lock, [this] { return released_; });
            }
        }
        // The table is asked after the inner block has dropped the lock, so forwarded questions do
        // not queue behind this class's mutex.
        return table_->state(path);
    }
    // Returns at once if a question is already held, and blocks for as long as nobody asks one.
    // Call it only after starting a thread whose walk will meet at least one item.
    void waitUntilHeld() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        // One condition variable carries both signals, held and released, so all waiters are woken
        // and each checks its own predicate.
        changed_.notify_all();
    }

private:
    std::shared_ptr<const ItemStates> table_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Mutable because state() is const and still has to note that the first question came.
    // released_ needs no such mark, since only the non-const release() writes it.
    mutable bool held_ = false;
    bool released_ = false;
};

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

private:
    // Qt Test runs all test functions on one object, so this folder is shared by the whole run and
    // freshHome has to clear it. It is deleted together with the object.
    QTemporaryDir dir;
    CleanupEnvironment env;
    AppleEnvironment apple;
    // The same objects are also held by `apple`, through their interfaces. Keeping the concrete
    // types here lets a test change the table or read the evictions after the tasks have been
    // built.
    std::shared_ptr<TableItemStates> states;
    std::shared_ptr<RecordingEvictor> evictor;

    QString inHome(const char* relative) const { return env.path(QString::fromUtf8(relative)); }

    // A fresh, empty fixture home folder with stand-ins for every tool, none of which exists yet.
    void freshHome() {
        // This clears more than the home: the tool scripts and their .args files lie beside it,
        // and a leftover .args file would make toolRan report a start from an earlier test. The
        // temporary folder itself goes too, and the mkpath below brings it back.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path() + QStringLiteral("/home"));
        // The standard environment comes first and the fixture's values are laid over it. In the
        // other order the assignment would bring back the standard home folder.
        env = CleanupEnvironment::standard();
        env.home = dir.path() + QStringLiteral("/home");
        apple = AppleEnvironment();
        apple.xcrun = dir.path() + QStringLiteral("/tools/xcrun");
        apple.brctl = dir.path() + QStringLiteral("/tools/brctl");
        env.gio = dir.path() + QStringLiteral("/tools/gio");
        // New recorders for each fixture start with an empty table, no evictions and a question
        // count of 0.
        states = std::make_shared<TableItemStates>();
        evictor = std::make_shared<RecordingEvictor>();
        apple.itemStates = states;
        apple.evictor = evictor;
        env.clock = std::make_shared<FixedClock>(now);
    }

    // Every folder a task may look at.
    void fullHome() {
        freshHome();
        // mkpath also creates the parents. A QVERIFY that fails in here leaves only this helper:
        // the failure is recorded, but the calling test goes on.
        for (const char* folder :
             {cleanupLocations.caches, cleanupLocations.logs, appleLocations.buildData, appleLocations.simulatorDevices,
              appleLocations.deviceSupport, appleLocations.iCloudDrive, cleanupLocations.trash})
            QVERIFY(QDir().mkpath(inHome(folder)));
    }

    // A cloud-drive file that is a candidate, `bytes` long.
    QString cloudFile(const QString& name, std::int64_t bytes = 1000) {
        // The path hangs on env.home, so the fixture must be set up before this is called. The
        // same absolute path is the key in the state table, and a lookup has to use exactly that
        // spelling.
        const QString path = iCloudRoot(env) + QLatin1Char('/') + name;
        writeFile(path, "content");
        // The file on disk holds 7 bytes, while the size in the table is `bytes`. A measured total
        // of 1000 therefore shows that the size came from the item state and not from the file.
        states->set(path, oldUploadedFile(now, bytes));
        return path;
    }

private slots:
    // Qt Test calls this before every test function and before each of its data rows.
    void init() { QVERIFY(dir.isValid()); }

    void accountWithoutDeveloperOrCloudFolders_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("nothing at all in the home folder") << QStringList();
        QTest::newRow("caches, logs and Trash present")
            << QStringList{".cache", ".local/share/xorg", ".local/share/Trash"};
        // With only the parents there, the three tasks must still be missing: the folder itself
        // decides, not the installation around it.
        QTest::newRow("the developer folders' parents present, not the folders")
            << QStringList{"Library/Developer/Xcode", "Library/Developer/CoreSimulator", "Library/Mobile Documents"};
    }

    void accountWithoutDeveloperOrCloudFolders() {
        QFETCH(QStringList, folders);
        freshHome();
        for (const QString& folder : folders)
            QVERIFY(QDir().mkpath(env.path(folder)));
        // Caches, logs and Trash are expected in every row, also in the first, where none of their
        // folders exists.
        QCOMPARE(titlesOf(makeCleanupTasks(env, apple)), (QStringList{cachesTitle, logsTitle, trashTitle}));
    }

    // Only titles are read here. The tasks belong to the real home folder, so this test must not
    // call measure or run on them.
    void thisAccountOnLinux() {
        // The developer and cloud-drive folders are never there on Linux; the real home folder
        // holds whatever it holds, so only the order and the three always-present tasks are sure.
        const QStringList titles = titlesOf(makeCleanupTasks());
        QCOMPARE(titles.first(), cachesTitle);
        QCOMPARE(titles.at(1), logsTitle);
        QCOMPARE(titles.last(), trashTitle);
    }

    void accountWithEveryFolder() {
        fullHome();
        const auto tasks = makeCleanupTasks(env, apple);
        QCOMPARE(titlesOf(tasks), (QStringList{cachesTitle, logsTitle, buildDataTitle, simulatorsTitle,
                                               deviceSupportTitle, iCloudTitle, trashTitle}));
        // The fixed indexes below rely on the title comparison above: QCOMPARE leaves the function
        // when it fails, so they are reached only with all seven tasks in the expected order.
        QCOMPARE(tasks[5].detail, QStringLiteral("Lokale Kopien von Dateien, die seit 30 Tagen nicht geöffnet wurden. "
                                                 "Sie bleiben in iCloud und werden beim Öffnen wieder geladen."));
        QCOMPARE(tasks[0].detail,
                 QStringLiteral("Zwischenspeicher von Programmen. Sie werden bei Bedarf neu angelegt."));
        QCOMPARE(tasks[1].detail, QStringLiteral("Alte Log-Dateien von Programmen."));
        QCOMPARE(tasks[2].detail,
                 QStringLiteral("Zwischenergebnisse von Xcode-Builds. Der nächste Build dauert etwas länger."));
        QCOMPARE(tasks[3].detail, QStringLiteral("iOS-Simulatoren, deren iOS-Version nicht mehr installiert ist."));
        QCOMPARE(tasks[4].detail, QStringLiteral("Symboldateien für angeschlossene iPhones/iPads. Xcode legt sie beim "
                                                 "nächsten Anschließen neu an (dauert einige Minuten)."));
        QCOMPARE(tasks[6].detail, QStringLiteral("Löscht die Dateien im Papierkorb endgültig."));
        for (const auto& task : tasks) {
            QVERIFY(task.measure);
            QVERIFY(task.run);
        }
    }

    void flags() {
        fullHome();
        const auto tasks = makeCleanupTasks(env, apple);
        // Checked before the loop because the table of expected values has exactly seven entries
        // and is indexed by task.
        QCOMPARE(tasks.size(), std::size_t(7));
        // In catalogue order: caches, logs, build data and simulators start switched on; device
        // support, iCloud and Trash start switched off.
        const bool defaultOn[] = {true, true, true, true, false, false, false};
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            QCOMPARE(tasks[i].defaultOn, defaultOn[i]);
            // Both sides are truth values, so this checks two directions at once: the Trash task
            // is permanent and no other is. The next line does the same for the report note, which
            // only the iCloud task carries.
            QCOMPARE(tasks[i].permanent, tasks[i].title == trashTitle);
            QCOMPARE(tasks[i].reportNote.isEmpty(), tasks[i].title != iCloudTitle);
        }
        QCOMPARE(taskTitled(tasks, iCloudTitle).reportNote,
                 QStringLiteral("Das Auslagern aus iCloud Drive kann noch einige Minuten nachwirken."));
    }

    // Without Apple's tools given, the catalogue still lists their rows where the folders are.
    void theAppleRowsComeWithThisMachinesTools() {
        fullHome();
        // The second argument is left to its default, but `env` still points into the fixture, so
        // the folders found are the test's own.
        QCOMPARE(titlesOf(makeCleanupTasks(env)), (QStringList{cachesTitle, logsTitle, buildDataTitle, simulatorsTitle,
                                                               deviceSupportTitle, iCloudTitle, trashTitle}));
    }

    void eachFolderLeavesOutOnlyItsOwnTask_data() {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("title");
        QTest::newRow("without build data") << QString::fromUtf8(appleLocations.buildData) << buildDataTitle;
        QTest::newRow("without simulator devices")
            << QString::fromUtf8(appleLocations.simulatorDevices) << simulatorsTitle;
        QTest::newRow("without device support")
            << QString::fromUtf8(appleLocations.deviceSupport) << deviceSupportTitle;
        QTest::newRow("without the cloud drive") << QString::fromUtf8(appleLocations.iCloudDrive) << iCloudTitle;
    }

    void eachFolderLeavesOutOnlyItsOwnTask() {
        QFETCH(QString, missing);
        QFETCH(QString, title);
        fullHome();
        // The folder has to go before the catalogue is built, since the list of tasks is settled
        // at that moment.
        QVERIFY(QDir(env.path(missing)).removeRecursively());
        QStringList expected{cachesTitle,        logsTitle,   buildDataTitle, simulatorsTitle,
                             deviceSupportTitle, iCloudTitle, trashTitle};
        expected.removeOne(title);
        QCOMPARE(titlesOf(makeCleanupTasks(env, apple)), expected);
    }

    // Rows for the tasks that simply size and empty one folder. Simulators, the cloud drive and
    // the Trash work in other ways and have tests of their own below.
    void folderTasksMeasureAndEmptyTheirFolder_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        QTest::newRow("app caches") << cachesTitle << QString::fromUtf8(cleanupLocations.caches);
        QTest::newRow("logs") << logsTitle << QString::fromUtf8(cleanupLocations.logs);
        QTest::newRow("build data") << buildDataTitle << QString::fromUtf8(appleLocations.buildData);
        QTest::newRow("device support") << deviceSupportTitle << QString::fromUtf8(appleLocations.deviceSupport);
    }

    void folderTasksMeasureAndEmptyTheirFolder() {
        QFETCH(QString, title);
        QFETCH(QString, folder);
        fullHome();
        const QString path = env.path(folder);
        // Three kinds of content: a file in a subfolder, a hidden file and a link leading out of
        // the folder. The link must be removed as a link, without touching the documents it points
        // to.
        QVERIFY(writeFile(path + QStringLiteral("/app/data.bin"), QByteArray(100000, 'c')));
        QVERIFY(writeFile(path + QStringLiteral("/.hidden"), QByteArray(5000, 'h')));
        const QString outside = dir.path() + QStringLiteral("/documents");
        QVERIFY(writeFile(outside + QStringLiteral("/thesis.txt"), "keep me"));
        QVERIFY(QFile::link(outside, path + QStringLiteral("/documents-link")));

        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, title);
        const auto before = task.measure({});
        QVERIFY(before.has_value());
        QCOMPARE(before, folderSize(path));
        // The comparison above uses the same folderSize as its yardstick and would also hold if
        // both sides were 0. This lower bound, the size of data.bin alone, shows that something
        // was counted.
        QVERIFY(*before >= 100000);

        task.run({});
        // The folder itself has to survive and only its content goes. treeOf lists hidden files
        // and links too, so an empty list means nothing is left.
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(treeOf(path), QStringList());
        // The same task object now gives 0, so the first size was not kept and handed out again.
        QCOMPARE(task.measure({}), std::optional<std::int64_t>(0));
        QVERIFY(QFile::exists(outside + QStringLiteral("/thesis.txt")));
    }

    // A folder that is not there holds nothing to remove: 0 bytes, and a run that is done.
    void missingCachesFolderMeasuresZeroAndRunChangesNothing() {
        freshHome();
        QVERIFY(writeFile(env.home + QStringLiteral("/notes.txt"), "mine"));
        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& caches = taskTitled(tasks, cachesTitle);
        // Comparing the whole tree also catches a run that creates the missing folder, not only
        // one that deletes something.
        const QStringList before = treeOf(env.home);
        QCOMPARE(caches.measure({}), std::optional<std::int64_t>(0));
        QCOMPARE(caches.run({}), TaskOutcome::done());
        QCOMPARE(treeOf(env.home), before);
    }

    // A cache folder made a link by hand: to a cache folder elsewhere it is still the cache (but
    // not for root, whose task folders must lie in its home); to the home folder or above it,
    // emptying it would empty the home, so it is left alone, and its run is named as failed.
    void aFolderLeadingToTheHomeIsNeitherMeasuredNorEmptied_data() {
        // Targets are relative to the temporary folder: "." is the folder that holds the home, and
        // "elsewhere/../home/" is the home spelled differently, which a plain comparison of path
        // texts would miss.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a cache folder on another disk") << QStringLiteral("elsewhere/cache") << false;
        QTest::newRow("the home folder") << QStringLiteral("home") << true;
        QTest::newRow("the folder holding the home") << QStringLiteral(".") << true;
        QTest::newRow("the home by a detour") << QStringLiteral("elsewhere/../home/") << true;
    }

    void aFolderLeadingToTheHomeIsNeitherMeasuredNorEmptied() {
        QFETCH(QString, target);
        QFETCH(bool, refused);
        // For root the first row turns into a refusal as well, because the cache elsewhere lies
        // outside its home.
        refused = refused || ::geteuid() == 0;
        freshHome();
        // Needed in every row, not only the first: the detour "elsewhere/../home/" resolves only
        // if `elsewhere` exists.
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/elsewhere/cache")));
        QVERIFY(writeFile(dir.path() + QStringLiteral("/elsewhere/cache/data.bin"), QByteArray(8000, 'c')));
        QVERIFY(writeFile(env.home + QStringLiteral("/thesis.txt"), "keep me"));
        QVERIFY(writeFile(dir.path() + QStringLiteral("/beside-home.txt"), "keep me too"));
        const QString caches = inHome(cleanupLocations.caches);
        // This works because freshHome creates no cache folder. After fullHome the name would be
        // taken and QFile::link would fail.
        QVERIFY(QFile::link(dir.path() + QLatin1Char('/') + target, caches));

        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, cachesTitle);
        const QStringList before = treeOf(dir.path());
        if (refused) {
            // An empty optional means that no size could be given, which differs from the 0 of a
            // cache folder that is simply missing.
            QCOMPARE(task.measure({}), std::optional<std::int64_t>());
            QCOMPARE(task.run({}).kind, TaskOutcome::Kind::failed);
            // The listing covers the home, the cache elsewhere and the file beside the home, so a
            // single deletion in any of them would show.
            QCOMPARE(treeOf(dir.path()), before);
        } else {
            QVERIFY(task.measure({}).value_or(0) >= 8000);
            task.run({});
            // The run went through the link and emptied its target, while the files in the home
            // and beside it stayed.
            QCOMPARE(treeOf(dir.path() + QStringLiteral("/elsewhere/cache")), QStringList());
            QVERIFY(QFile::exists(env.home + QStringLiteral("/thesis.txt")));
            QVERIFY(QFile::exists(dir.path() + QStringLiteral("/beside-home.txt")));
        }
    }

    void withoutAHomeFolderEveryFolderIsAbsent_data() {
        QTest::addColumn<QString>("home");
        QTest::newRow("no home folder") << QString();
        QTest::newRow("a relative one") << QStringLiteral("home");
    }

    void withoutAHomeFolderEveryFolderIsAbsent() {
        // A path built from no home would start at the root ("/.cache").
        QFETCH(QString, home);
        freshHome();
        env.home = home;
        // Both rows expect an empty path. A relative home is refused like a missing one, as its
        // meaning would change with the working directory.
        QCOMPARE(env.path(QStringLiteral(".cache")), QString());
        QCOMPARE(simulatorDevices(env), QString());
        QCOMPARE(iCloudRoot(env), QString());
        const auto tasks = makeCleanupTasks(env, apple);
        QCOMPARE(titlesOf(tasks), (QStringList{cachesTitle, logsTitle, trashTitle}));
        // The three tasks stay in the list but have no folder to look at, so they report no size
        // at all. With a valid home and a missing cache folder the answer is 0 instead.
        for (const auto& task : tasks)
            QCOMPARE(task.measure({}), std::optional<std::int64_t>());
    }

    void foldersAreFixedWhenTheCatalogueIsBuilt() {
        freshHome();
        const auto tasks = makeCleanupTasks(env, apple);
        // Created after the first catalogue was built: that list stays as it is, and only a newly
        // built one shows the build data task.
        QVERIFY(QDir().mkpath(inHome(appleLocations.buildData)));
        QCOMPARE(titlesOf(tasks), (QStringList{cachesTitle, logsTitle, trashTitle}));
        QCOMPARE(titlesOf(makeCleanupTasks(env, apple)),
                 (QStringList{cachesTitle, logsTitle, buildDataTitle, trashTitle}));
    }

    void simulatorMeasure_data() {
        QTest::addColumn<bool>("toolExists");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("measured"); // device folders whose sizes make up the result
        // GONE has no folder in the fixture. The row with status 1 uses this same valid output,
        // which shows that a failing exit status alone is enough to discard it.
        const QByteArray two = R"({"devices":{"r":[{"udid":"AAA"},{"udid":"BBB"},{"udid":"GONE"}]}})";
        QTest::newRow("the tool is missing: 0") << false << QByteArray() << 0 << QStringList();
        QTest::newRow("the tool fails: 0") << true << two << 1 << QStringList();
        QTest::newRow("the tool reports nothing: 0") << true << QByteArray(R"({"devices":{}})") << 0 << QStringList();
        QTest::newRow("the tool prints garbage: 0") << true << QByteArray("garbage") << 0 << QStringList();
        QTest::newRow("the reported devices' folders are summed, a missing one counts 0")
            << true << two << 0 << QStringList{"AAA", "BBB"};
        // Joined to the devices folder, these names would lead to the folder itself, above it or
        // to a neighbour: "AAA/../KEEP" would reach KEEP and add its 50000 bytes. Only BBB may
        // count.
        QTest::newRow("udids that are not a plain folder name count 0")
            << true
            << QByteArray(
                   R"({"devices":{"r":[{"udid":".."},{"udid":"."},{"udid":""},{"udid":"AAA/../KEEP"},{"udid":"/"},{"udid":"BBB"}]}})")
            << 0 << QStringList{"BBB"};
    }

    void simulatorMeasure() {
        QFETCH(bool, toolExists);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QStringList, measured);
        fullHome();
        const QString devices = simulatorDevices(env);
        QVERIFY(writeFile(devices + QStringLiteral("/AAA/data/disk.img"), QByteArray(70000, 'a')));
        QVERIFY(writeFile(devices + QStringLiteral("/BBB/data/disk.img"), QByteArray(9000, 'b')));
        // No row expects this device, so its bytes in the result would mean that a folder nobody
        // named was summed.
        QVERIFY(writeFile(devices + QStringLiteral("/KEEP/data/disk.img"), QByteArray(50000, 'k')));
        if (toolExists) {
            QVERIFY(writeFile(dir.path() + QStringLiteral("/list.json"), output));
            // The script finds list.json from its own location, tools/../list.json. Going through
            // a file avoids quoting the JSON inside a shell script.
            QVERIFY(writeTool(apple.xcrun, "cat \"$(dirname \"$0\")/../list.json\"", status));
        }
        std::int64_t expected = 0;
        for (const QString& udid : measured)
            expected += folderSize(devices + QLatin1Char('/') + udid).value_or(0);

        const auto tasks = makeCleanupTasks(env, apple);
        // Every failure row also expects a present value of 0, not an empty optional.
        QCOMPARE(taskTitled(tasks, simulatorsTitle).measure({}), std::optional<std::int64_t>(expected));
        if (!measured.isEmpty())
            QVERIFY(expected >= 9000); // the fixture folders are really counted
    }

    void simulatorRunDeletesThroughTheTool_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("the tool succeeds") << 0;
        QTest::newRow("the tool fails, which is ignored") << 3;
    }

    void simulatorRunDeletesThroughTheTool() {
        QFETCH(int, status);
        fullHome();
        QVERIFY(writeTool(apple.xcrun, "echo deleted", status));
        const auto tasks = makeCleanupTasks(env, apple);
        taskTitled(tasks, simulatorsTitle).run({});
        QCOMPARE(toolArguments(apple.xcrun), (QStringList{"simctl", "delete", "unavailable"}));
    }

    void iCloudRunWithoutMeasureEvictsWhatItFindsThen() {
        fullHome();
        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, iCloudTitle);
        // The files are added after the catalogue was built. Only the cloud folder had to exist by
        // then; its content is looked up when the task runs.
        const QString a = cloudFile(QStringLiteral("a.txt"));
        const QString b = cloudFile(QStringLiteral("b.txt"));
        task.run({});
        QCOMPARE(evictor->asked(), (QStringList{a, b}));
        QVERIFY(!toolRan(apple.brctl));
    }

    void iCloudRunAfterMeasureEvictsExactlyTheStoredList() {
        fullHome();
        const QString a = cloudFile(QStringLiteral("a.txt"), 1000);
        const QString b = cloudFile(QStringLiteral("b.txt"), 2000);
        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, iCloudTitle);
        QCOMPARE(task.measure({}), std::optional<std::int64_t>(3000));

        // Since the measure: a.txt was opened, c.txt became old, b.txt is gone.
        ItemState opened = oldUploadedFile(now);
        opened.accessDate = now;
        states->set(a, opened);
        cloudFile(QStringLiteral("c.txt"));
        QVERIFY(QFile::remove(b));
        // Taken after the changes and right before the run, so that the comparison below covers
        // the run alone.
        const int questionsBefore = states->questions();

        task.run({});
        // Asking for b.txt although its file is gone, and leaving out c.txt, shows that the stored
        // list is used as it stands.
        QCOMPARE(evictor->asked(), (QStringList{a, b}));
        QCOMPARE(states->questions(), questionsBefore); // nothing was looked at again

        // run keeps the list: a second run evicts the same items.
        task.run({});
        QCOMPARE(evictor->asked(), (QStringList{a, b, a, b}));
    }

    void iCloudMeasuringTwiceReplacesTheList() {
        fullHome();
        const QString a = cloudFile(QStringLiteral("a.txt"), 1000);
        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, iCloudTitle);
        QCOMPARE(task.measure({}), std::optional<std::int64_t>(1000));
        // The file stays on disk, but without an item state it is no longer a candidate. The next
        // measure must give 500, not 1500, since its list takes the place of the old one.
        states->remove(a);
        const QString b = cloudFile(QStringLiteral("b.txt"), 500);
        QCOMPARE(task.measure({}), std::optional<std::int64_t>(500));
        task.run({});
        QCOMPARE(evictor->asked(), QStringList{b});
    }

    void iCloudRunStartedDuringAMeasureWaitsForItsList() {
        fullHome();
        const QString a = cloudFile(QStringLiteral("a.txt"));
        const QString b = cloudFile(QStringLiteral("b.txt"));
        auto held = std::make_shared<HeldItemStates>(states);
        // The wrapper has to be in place before the catalogue is built. It forwards to `states`,
        // whose counter therefore still sees each question.
        apple.itemStates = held;
        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, iCloudTitle);

        std::thread measurer([&] { task.measure({}); });
        // From here on the measure is surely in the middle of its walk, so the run below cannot
        // start before it.
        held->waitUntilHeld();
        std::thread runner([&] { task.run({}); });
        // The runner may reach the task before or after the walk ends; the checks hold in both
        // cases, because the run has to use the finished list either way.
        held->release();
        measurer.join();
        runner.join();
        // One walk only: the run used the measured list instead of walking on its own.
        QCOMPARE(states->questions(), 2);
        QCOMPARE(evictor->asked(), (QStringList{a, b}));
    }

    void iCloudMeasuresAndRunsFromManyThreads() {
        fullHome();
        QStringList files;
        // The numbers are padded to two digits so that sorted order equals creation order:
        // unpadded, "file 10" would come before "file 2" and the comparison with `files` below
        // would not fit.
        for (int i = 0; i < 20; ++i)
            files.append(cloudFile(QStringLiteral("file %1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        const auto tasks = makeCleanupTasks(env, apple);
        const CleanupTask& task = taskTitled(tasks, iCloudTitle);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // `i` is captured by value because the loop changes it while the thread is already
            // running; `task` is shared by all threads on purpose.
            threads.emplace_back([&task, i] {
                for (int round = 0; round < 10; ++round) {
                    // Measures and runs alternate within a thread and are offset between
                    // neighbours. Of the 8 × 10 = 80 calls half are runs, which gives 40 runs and
                    // 40 × 20 = 800 evictions.
                    if ((i + round) % 2)
                        task.measure({});
                    else
                        task.run({});
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        // Every run evicted one whole list, in order.
        const QStringList asked = evictor->asked();
        QCOMPARE(asked.size(), 40 * files.size());
        // Each block of 20 has to be the complete list. Two runs evicting at the same time would
        // mix their items and break a block.
        for (qsizetype i = 0; i < asked.size(); i += files.size())
            QCOMPARE(asked.mid(i, files.size()), files);
    }

    void iCloudMeasureWithNothingFoundIsZero() {
        fullHome();
        const auto tasks = makeCleanupTasks(env, apple);
        QCOMPARE(taskTitled(tasks, iCloudTitle).measure({}), std::optional<std::int64_t>(0));
    }

    void copiesOfTheTaskShareTheStoredList() {
        fullHome();
        const QString a = cloudFile(QStringLiteral("a.txt"));
        const auto tasks = makeCleanupTasks(env, apple);
        // Copied before the measure, so the list cannot have come along with the copy; both must
        // refer to one shared store.
        const CleanupTask copy = taskTitled(tasks, iCloudTitle);
        QVERIFY(taskTitled(tasks, iCloudTitle).measure({}).has_value());
        // A walk by the copy would now find nothing, so the eviction of a.txt can only come from
        // the list stored by the other task.
        states->remove(a);
        copy.run({});
        QCOMPARE(evictor->asked(), QStringList{a});
    }

    void iCloudItemsTheEvictorRefusesGoToTheTool() {
        fullHome();
        QVERIFY(writeTool(apple.brctl, "", 0));
        // The spaces and the subfolder matter: toolArguments lists one argument per line, so a
        // path split at its spaces would appear as several entries.
        const QString kept = cloudFile(QStringLiteral("Holiday Photos 2019/Beach day.jpg"));
        const QString evicted = cloudFile(QStringLiteral("Z.txt"));
        evictor->refuse(kept);
        const auto tasks = makeCleanupTasks(env, apple);
        taskTitled(tasks, iCloudTitle).run({});
        QCOMPARE(evictor->asked(), (QStringList{kept, evicted}));
        // The tool's last call names only the refused item; the one the evictor accepted does not
        // appear in it.
        QCOMPARE(toolArguments(apple.brctl), (QStringList{"evict", kept}));
    }

    void aFailingEvictionToolDoesNotStopTheRun() {
        fullHome();
        // brctl is missing: every refused item is tried and the run goes on.
        const QString a = cloudFile(QStringLiteral("a.txt"));
        const QString b = cloudFile(QStringLiteral("b.txt"));
        evictor->refuse(a);
        evictor->refuse(b);
        const auto tasks = makeCleanupTasks(env, apple);
        taskTitled(tasks, iCloudTitle).run({});
        // b.txt was still asked for after both the evictor and the missing tool had failed on
        // a.txt.
        QCOMPARE(evictor->asked(), (QStringList{a, b}));
    }

    void trashTaskMeasuresTheTrashFolder() {
        fullHome();
        const QString trash = inHome(cleanupLocations.trash);
        QVERIFY(writeFile(trash + QStringLiteral("/files/old.pdf"), QByteArray(30000, 'p')));
        QVERIFY(writeFile(trash + QStringLiteral("/info/old.pdf.trashinfo"), "[Trash Info]\n"));
        const auto tasks = makeCleanupTasks(env, apple);
        const auto size = taskTitled(tasks, trashTitle).measure({});
        // The whole Trash folder counts, so the small record in `info` is part of the size along
        // with the deleted file.
        QCOMPARE(size, folderSize(trash));
        QVERIFY(size.value_or(0) >= 30000);
    }

    void trashTaskEmptiesOnThisThread() {
        fullHome();
        const QString trash = inHome(cleanupLocations.trash);
        QVERIFY(writeFile(trash + QStringLiteral("/files/old.pdf"), "pdf"));
        QVERIFY(writeFile(trash + QStringLiteral("/info/old.pdf.trashinfo"), "[Trash Info]\n"));
        QVERIFY(writeTool(env.gio, "", 0)); // like gio without the desktop's file system service
        const auto tasks = makeCleanupTasks(env, apple);
        // The main thread waits for the run: a run that needed the main thread would never end.
        std::thread worker([&] { taskTitled(tasks, trashTitle).run({}); });
        // The worker uses `tasks` by reference, so it must have ended before the vector goes out
        // of scope.
        worker.join();
        QCOMPARE(toolArguments(env.gio), (QStringList{"trash", "--empty"}));
        QCOMPARE(treeOf(trash), (QStringList{"files", "info"}));
    }
};

// Starts the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
