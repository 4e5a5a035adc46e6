// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "FakeNotifier.h"
#include "ForecastKeeper.h"
#include "GrowthKeeper.h"
#include "GrowthText.h"
#include "HeadlessDesktop.h"
#include "HistoryWindow.h"
#include "HistoryWindowOpener.h"
#include "Home.h"
#include "PathOverride.h"
#include "Preferences.h"
#include "PrivateBus.h"
#include "SmallFileSystem.h"
#include "SnapshotPolicy.h"
#include "WarningPresenter.h"
#include "platform/ShowFolder.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>
#include <sched.h>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 GB = 1'000'000'000;
constexpr qint64 kNow = 1'765'962'000;

// Whether the calling thread has idle I/O priority; the numbers are linux/ioprio.h's.
bool thisThreadHasIdleIoPriority() {
    constexpr int kWhoProcess = 1;
    constexpr int kClassIdle = 3;
    constexpr int kClassShift = 13;
    const long value = syscall(SYS_ioprio_get, kWhoProcess, static_cast<int>(gettid()));
    return value >= 0 && (value >> kClassShift) == kClassIdle;
}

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

StorageStatus statusAt(std::int64_t time, std::int64_t freeBytes, Level level = Level::ok) {
    StorageStatus status;
    status.capacity.free = freeBytes;
    status.capacity.total = 500 * GB;
    status.freeGB = double(freeBytes) / 1e9;
    status.totalGB = 500;
    status.level = level;
    status.checkedAt = QDateTime::fromSecsSinceEpoch(time, Qt::UTC);
    return status;
}

GrowthReport sampleReport(std::int64_t newest) {
    GrowthReport report;
    report.compared = true;
    report.since = newest - 24 * kHour;
    report.newest = newest;
    report.folders = {{"Downloads/iso", 48'100'000'000, 12'300'000'000}, {".cache/yarn", 3'400'000'000, 3'000'000'000}};
    return report;
}

// The file manager's D-Bus service as a test stands it up: records each ShowFolders call.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown += uris;
    }
};

// Measures `home` as the program does, with the free and total space the test's checks report.
FolderMeasure measureWithFigures(const QString& home, const std::int64_t* freeBytes) {
    return [home, freeBytes](std::int64_t now, const CancelToken& cancel) {
        std::optional<FolderSnapshot> snapshot = measureHomeFolders(home, now, cancel);
        if (snapshot) {
            snapshot->freeBytes = *freeBytes;
            snapshot->totalBytes = 500 * GB;
        }
        return snapshot;
    };
}

} // namespace

// When the home's folders are measured, what the keeper stores, and where the growth shows.
class TestGrowth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void theTriggerRules_data();
    void theTriggerRules();
    void theFirstCheckMeasuresAndAFallMeasuresAgain();
    void aDueWarningMeasuresAtOnce_data();
    void aDueWarningMeasuresAtOnce();
    void aCancelledWalkLeavesTheLastGoodSnapshot();
    void aWalkUnderWayStops_data();
    void aWalkUnderWayStops();
    void theWalkRunsAtIdlePriority();
    void theResultDoesNotWaitForTheThreadToEnd();
    void theTextsOfTheList();
    void theWarningsNameTheBiggestGrower_data();
    void theWarningsNameTheBiggestGrower();
    void theWindowListsTheGrowersAndShowsAFolder();
    void withoutAFileManagerXdgOpenShowsTheFolder();
    void theWindowSaysWhenThereIsNoComparison();

private:
    QTemporaryDir busDir_;
    PrivateBus bus_;
    QString busAddress_;
};

void TestGrowth::initTestCase() {
    // A session bus of the test's own, before anything connects to one. It starts no service on
    // demand: a file manager installed on the machine must not answer in the fake's place.
    const QString config = busDir_.filePath(QStringLiteral("bus.conf"));
    QVERIFY(HeadlessDesktop::writeBusConfig(config, QStringLiteral("session"),
                                            QStringLiteral("unix:dir=") + busDir_.path()));
    QVERIFY2(bus_.start(config), "dbus-daemon did not start");
    busAddress_ = bus_.address();
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
}

void TestGrowth::cleanupTestCase() {
    bus_.stop();
}

void TestGrowth::theTriggerRules_data() {
    QTest::addColumn<bool>("hasLast");
    QTest::addColumn<qint64>("age");   // seconds since the last snapshot
    QTest::addColumn<qint64>("fell");  // bytes free space fell since then
    QTest::addColumn<qint64>("total"); // the volume's size
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("due");
    const qint64 big = 1000 * GB, small = 100 * GB;
    QTest::newRow("no snapshot yet: the first") << false << qint64(0) << qint64(0) << big << false << true;
    QTest::newRow("fell 2 GB after 6 hours") << true << 6 * kHour << 2 * GB << big << false << true;
    QTest::newRow("fell just under 2 GB, under 1 %") << true << 6 * kHour << 2 * GB - 1 << big << false << false;
    QTest::newRow("fell 1 % of a small volume") << true << 6 * kHour << GB << small << false << true;
    QTest::newRow("fell under 1 % of a small volume") << true << 6 * kHour << GB - 1 << small << false << false;
    QTest::newRow("fell a lot, but within 6 hours") << true << 6 * kHour - 1 << 50 * GB << big << false << false;
    QTest::newRow("6 hours without a fall") << true << 48 * kHour << qint64(0) << big << false << false;
    QTest::newRow("free space rose") << true << 48 * kHour << -10 * GB << big << false << false;
    QTest::newRow("a warning, the last an hour old") << true << kHour << qint64(0) << big << true << true;
    QTest::newRow("a warning, the last younger than an hour") << true << kHour - 1 << 50 * GB << big << true << false;
    QTest::newRow("a warning and no snapshot") << false << qint64(0) << qint64(0) << big << true << true;
    QTest::newRow("the clock went back, with a fall") << true << -kHour << 5 * GB << big << false << true;
}

void TestGrowth::theTriggerRules() {
    QFETCH(bool, hasLast);
    QFETCH(qint64, age);
    QFETCH(qint64, fell);
    QFETCH(qint64, total);
    QFETCH(bool, warning);
    QFETCH(bool, due);
    std::optional<LastSnapshot> last;
    if (hasLast)
        last = LastSnapshot{kNow - age, 40 * GB};
    QCOMPARE(snapshotDue(last, {kNow, 40 * GB - fell, total, warning}), due);
}

// A real home: the first check takes the snapshot to compare with, a fall of free space the next,
// and the growth list names the folder that was filled.
void TestGrowth::theFirstCheckMeasuresAndAFallMeasuresAgain() {
    // A home on a small volume of its own: folders of a few MB are above its threshold (0.1 %).
    SmallFileSystem home(SmallFileSystem::Kind::tmpfs, 256 << 20);
    if (!home.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a file system here: ") + home.error()));
    QTemporaryDir state;
    QVERIFY(writeFile(home.path() + "/Downloads/old.bin", 2 << 20));
    const QString path = state.path() + "/halvory/folders.txt";
    std::int64_t freeBytes = 100 * GB;
    GrowthKeeper keeper(path, measureWithFigures(home.path(), &freeBytes));
    QSignalSpy measured(&keeper, &GrowthKeeper::measured);
    QSignalSpy changed(&keeper, &GrowthKeeper::growthChanged);

    keeper.checked(statusAt(kNow, freeBytes));
    QVERIFY(measured.wait(10000));
    QCOMPARE(measured.takeFirst().at(0).toBool(), true);
    QCOMPARE(keeper.snapshots().size(), std::size_t(1));
    QVERIFY(!keeper.report().compared);

    // No fall: nothing is measured, however long after.
    keeper.checked(statusAt(kNow + 10 * kHour, freeBytes));
    QVERIFY(!keeper.measuring());

    QVERIFY(writeFile(home.path() + "/Downloads/iso/new.bin", 8 << 20));
    freeBytes -= 3 * GB;
    keeper.checked(statusAt(kNow + 10 * kHour, freeBytes));
    QVERIFY(keeper.measuring());
    QVERIFY(measured.wait(10000));
    QCOMPARE(measured.takeFirst().at(0).toBool(), true);
    QVERIFY(keeper.report().compared);
    QVERIFY(!keeper.report().folders.empty());
    QCOMPARE(keeper.report().folders.front().path, QByteArray("Downloads/iso"));
    QVERIFY(keeper.report().folders.front().change >= 8 << 20);

    std::vector<FolderSnapshot> stored;
    QCOMPARE(readFolderSnapshots(path, &stored), 0);
    QCOMPARE(stored, keeper.snapshots());
    QVERIFY(changed.count() >= 2);
}

void TestGrowth::aDueWarningMeasuresAtOnce_data() {
    QTest::addColumn<QByteArray>("warning"); // "red", "yellow" (the monitor's) or "early" (the forecast's)
    QTest::addColumn<qint64>("age");         // of the last snapshot
    QTest::addColumn<bool>("walks");
    QTest::newRow("red, the last snapshot an hour old") << QByteArray("red") << kHour << true;
    QTest::newRow("early, the last snapshot an hour old") << QByteArray("early") << kHour << true;
    QTest::newRow("red, the last snapshot younger than an hour") << QByteArray("red") << kHour - 1 << false;
    QTest::newRow("early, the last snapshot younger than an hour") << QByteArray("early") << kHour - 1 << false;
    QTest::newRow("yellow, the last snapshot a day old") << QByteArray("yellow") << 24 * kHour << false;
}

// A red or early warning measures at once, though free space has not fallen since the last
// snapshot, unless that snapshot is younger than an hour.
void TestGrowth::aDueWarningMeasuresAtOnce() {
    QFETCH(QByteArray, warning);
    QFETCH(qint64, age);
    QFETCH(bool, walks);
    QTemporaryDir state;
    const QString path = state.path() + "/folders.txt";
    const std::int64_t freeBytes = 40 * GB;
    QCOMPARE(storeFolderSnapshot(path, FolderSnapshot{kNow - age, freeBytes, 500 * GB, 0, {{"", 10 * GB}}}), 0);
    std::atomic<int> walked{0};
    std::atomic<std::int64_t> walkedAt{0};
    GrowthKeeper keeper(path, [&](std::int64_t now, const CancelToken&) -> std::optional<FolderSnapshot> {
        walkedAt = now;
        ++walked;
        return std::nullopt;
    });
    QSignalSpy measured(&keeper, &GrowthKeeper::measured);
    const Level level = warning == "red" ? Level::red : warning == "yellow" ? Level::yellow : Level::ok;
    const StorageStatus status = statusAt(kNow, freeBytes, level);
    // The check the warning comes with: no fall, so it alone measures nothing.
    keeper.checked(status);
    QVERIFY(!keeper.measuring());
    if (warning == "early")
        keeper.earlyWarningDue();
    else
        keeper.warningDue(status);
    QCOMPARE(keeper.measuring(), walks);
    if (walks) {
        QVERIFY(measured.wait(10000));
        QCOMPARE(walkedAt.load(), kNow);
    }
    QCOMPARE(walked.load(), walks ? 1 : 0);
}

// A walk that is cancelled (the user started a cleanup) stores nothing: the file keeps the last
// good snapshot byte for byte.
void TestGrowth::aCancelledWalkLeavesTheLastGoodSnapshot() {
    QTemporaryDir home, state;
    QVERIFY(writeFile(home.path() + "/a/file.bin", 1 << 20));
    const QString path = state.path() + "/folders.txt";
    std::atomic<bool> block{false};
    std::atomic<bool> started{false};
    const std::int64_t freeBytes = 100 * GB;
    const FolderMeasure measure = [&, walk = measureWithFigures(home.path(), &freeBytes)](
                                      std::int64_t now, const CancelToken& cancel) -> std::optional<FolderSnapshot> {
        started = true;
        while (block && !cancel.cancelled())
            QThread::msleep(5);
        return walk(now, cancel);
    };
    GrowthKeeper keeper(path, measure);
    QSignalSpy measured(&keeper, &GrowthKeeper::measured);
    keeper.checked(statusAt(kNow, 100 * GB));
    QVERIFY(measured.wait(10000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(!before.isEmpty());

    measured.clear();
    block = true;
    started = false;
    keeper.checked(statusAt(kNow + 7 * kHour, 90 * GB));
    QTRY_VERIFY(started);
    keeper.cancel();
    QVERIFY(measured.wait(10000));
    QCOMPARE(measured.takeFirst().at(0).toBool(), false);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(keeper.snapshots().size(), std::size_t(1));
}

void TestGrowth::aWalkUnderWayStops_data() {
    QTest::addColumn<QByteArray>("by");
    QTest::newRow("the tray's cleanup row") << QByteArray("tray");
    QTest::newRow("a click on the warning") << QByteArray("warning");
    QTest::newRow("quitting") << QByteArray("quit");
}

// A cleanup measures and removes in the folders a snapshot walks, and quitting must not wait for a
// walk of the whole home: each of them cancels the walk under way.
void TestGrowth::aWalkUnderWayStops() {
    QFETCH(QByteArray, by);
    QTemporaryDir state;
    FakeClock clock(QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC));
    FakeNotifier notifier;
    FakeLoginItem login;
    Preferences preferences(state.filePath(QStringLiteral("halvory.conf")));
    AppServices services = fakeServices(clock, notifier, login, preferences);
    services.probe = [] { return std::optional<Capacity>(Capacity{100 * GB, 0, 500 * GB}); };
    services.historyPath = state.filePath(QStringLiteral("history.csv"));
    services.folderSnapshotsPath = state.filePath(QStringLiteral("folders.txt"));
    services.catalogue = [] { return std::vector<CleanupTask>(); };
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    // Waits for its cancellation, 10 s at most.
    services.measureFolders = [&](std::int64_t, const CancelToken& cancel) -> std::optional<FolderSnapshot> {
        started = true;
        for (int i = 0; i < 1000 && !cancel.cancelled(); ++i)
            QThread::msleep(10);
        cancelled = cancel.cancelled();
        return std::nullopt;
    };
    auto delegate = std::make_unique<AppDelegate>(services);
    delegate->growth().checked(statusAt(kNow, 100 * GB)); // no snapshot yet: the first walk
    QTRY_VERIFY(started);
    if (by == "tray") {
        QAction* cleanup = nullptr;
        for (QAction* action : delegate->tray().menu()->actions())
            if (action->text() == QStringLiteral("Speicher freigeben …"))
                cleanup = action;
        QVERIFY(cleanup);
        cleanup->trigger();
    } else if (by == "warning") {
        notifier.click(QStringLiteral("ssd-warning"));
    } else {
        delegate.reset();
    }
    QTRY_VERIFY(cancelled);
}

// The walk and the walker threads it starts (which inherit the class) wait for every other
// thread: idle I/O and the scheduler's idle class, so the tray's main thread preempts them.
void TestGrowth::theWalkRunsAtIdlePriority() {
    QTemporaryDir state;
    const auto idleHere = [] { return thisThreadHasIdleIoPriority() && sched_getscheduler(0) == SCHED_IDLE; };
    std::atomic<int> idle{-1};
    std::atomic<int> walkerIdle{-1};
    const FolderMeasure measure = [&](std::int64_t, const CancelToken&) -> std::optional<FolderSnapshot> {
        idle = idleHere() ? 1 : 0;
        std::thread walker([&] { walkerIdle = idleHere() ? 1 : 0; });
        walker.join();
        return std::nullopt;
    };
    GrowthKeeper keeper(state.path() + "/folders.txt", measure);
    QSignalSpy measured(&keeper, &GrowthKeeper::measured);
    keeper.checked(statusAt(kNow, 100 * GB));
    QVERIFY(measured.wait(10000));
    QCOMPARE(idle.load(), 1);
    QCOMPARE(walkerIdle.load(), 1);
    // The main thread keeps its own.
    QVERIFY(!thisThreadHasIdleIoPriority());
    QVERIFY(sched_getscheduler(0) != SCHED_IDLE);
}

// A thread at idle priority on a busy machine may wait long for the processor to end once it has
// handed back its snapshot: the tray takes the result without waiting for that end. Here the
// thread's end waits until the result has arrived, and gives up after 3 s.
void TestGrowth::theResultDoesNotWaitForTheThreadToEnd() {
    enum { waiting, released, gaveUp };
    struct SlowToEnd {
        std::shared_ptr<std::atomic<int>> state;
        ~SlowToEnd() {
            if (!state || QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            for (int i = 0; i < 300 && state->load() == waiting; ++i)
                QThread::msleep(10);
            int expected = waiting;
            state->compare_exchange_strong(expected, gaveUp);
        }
    };
    QTemporaryDir state;
    const auto end = std::make_shared<std::atomic<int>>(waiting);
    const FolderMeasure measure = [slow = SlowToEnd{end}](std::int64_t now,
                                                          const CancelToken&) -> std::optional<FolderSnapshot> {
        FolderSnapshot snapshot;
        snapshot.time = now;
        snapshot.freeBytes = 50 * GB;
        snapshot.totalBytes = 500 * GB;
        snapshot.folders.push_back({QByteArray(), 10 * GB});
        return snapshot;
    };
    GrowthKeeper keeper(state.path() + "/folders.txt", measure);
    QSignalSpy measured(&keeper, &GrowthKeeper::measured);
    keeper.checked(statusAt(kNow, 100 * GB));
    QVERIFY(measured.wait(10000));
    int expected = waiting;
    QVERIFY2(end->compare_exchange_strong(expected, released), "the result waited for the walk's thread to end");
    QCOMPARE(measured.takeFirst().at(0).toBool(), true);
    QVERIFY(!keeper.measuring());
    QCOMPARE(keeper.snapshots().size(), std::size_t(1));
}

void TestGrowth::theTextsOfTheList() {
    const GrowthReport report = sampleReport(kNow);
    QCOMPARE(growthRowText(report.folders.front(), report.newest - report.since),
             QStringLiteral("~/Downloads/iso: +12,3 GB seit gestern, jetzt 48,1 GB"));
    QCOMPARE(growthRowText({"x", 450'000'000, 120'000'000}, 5 * kHour),
             QStringLiteral("~/x: +120 MB seit 5 Stunden, jetzt 450 MB"));
    QCOMPARE(growthSince(3 * 24 * kHour), QStringLiteral("seit 3 Tagen"));
    QCOMPARE(growthSince(60), QStringLiteral("seit 1 Minute"));
    QCOMPARE(growthLines(GrowthReport{}), noComparisonText() + QLatin1Char('\n'));
}

void TestGrowth::theWarningsNameTheBiggestGrower_data() {
    QTest::addColumn<bool>("red");
    QTest::addColumn<qint64>("age"); // of the newest snapshot when the warning comes
    QTest::addColumn<bool>("named");
    QTest::newRow("red, a fresh list") << true << 2 * kHour << true;
    QTest::newRow("red, a list older than a day") << true << 25 * kHour << false;
    QTest::newRow("early, a fresh list") << false << 2 * kHour << true;
    QTest::newRow("early, a list older than a day") << false << 25 * kHour << false;
}

void TestGrowth::theWarningsNameTheBiggestGrower() {
    QFETCH(bool, red);
    QFETCH(qint64, age);
    QFETCH(bool, named);
    Preferences preferences(QDir::tempPath() + "/halvory-growth-test.conf");
    FakeNotifier notifier;
    WarningPresenter presenter(preferences, &notifier);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    presenter.setGrowth(sampleReport(now - age));
    if (red) {
        presenter.present(statusAt(now, 10 * GB, Level::red));
    } else {
        EarlyWarningDecision decision;
        decision.post = true;
        decision.seconds = 5 * kHour;
        decision.thresholdGB = 50;
        presenter.presentEarlyWarning(decision);
    }
    QCOMPARE(notifier.posted.size(), 1);
    const QString line = QStringLiteral("Am stärksten gewachsen: ~/Downloads/iso (+12,3 GB seit gestern)");
    QCOMPARE(notifier.posted.front().body.endsWith(QLatin1Char('\n') + line), named);
    QVERIFY(!notifier.posted.front().body.startsWith(QStringLiteral("Am")));
}

// The list under the chart, and a row's button: the file manager's ShowFolders call arrives on the
// session bus with the folder's URI.
void TestGrowth::theWindowListsTheGrowersAndShowsAFolder() {
    QDBusConnection service = QDBusConnection::connectToBus(busAddress_, QStringLiteral("file-manager"));
    QVERIFY(service.isConnected());
    FakeFileManager fileManager;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QTemporaryDir state;
    const QString snapshots = state.path() + "/folders.txt";
    FolderSnapshot before{kNow - 24 * kHour, 60 * GB, 500 * GB, 0, {{"", 40 * GB}, {"Downloads", 36 * GB}}};
    FolderSnapshot after{
        kNow, 48 * GB, 500 * GB, 0, {{"", 52 * GB}, {"Downloads", 48 * GB}, {"Downloads/iso", 12'300'000'000}}};
    QCOMPARE(storeFolderSnapshot(snapshots, before), 0);
    QCOMPARE(storeFolderSnapshot(snapshots, after), 0);

    Preferences preferences(state.path() + "/halvory.conf");
    ForecastKeeper forecast(preferences, state.path() + "/history.csv");
    GrowthKeeper growth(snapshots, [](std::int64_t, const CancelToken&) { return std::nullopt; });
    // A check loads the snapshots; the fresh one keeps the keeper from measuring.
    growth.checked(statusAt(kNow + 60, 48 * GB));
    HistoryWindowOpener opener(forecast, &growth);
    opener.open();
    HistoryWindow* window = opener.window();
    QVERIFY(window);
    QCOMPARE(window->growthTexts(),
             QStringList{QStringLiteral("~/Downloads/iso: +12,3 GB seit gestern, jetzt 12,3 GB")});
    QAbstractButton* button = window->growthButton(0);
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), QStringLiteral("~/Downloads/iso im Dateimanager zeigen"));
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(fileManager.shown,
                 QStringList{QUrl::fromLocalFile(homeFolder() + QStringLiteral("/Downloads/iso")).toString()});
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

// Where no file manager answers on the session bus, xdg-open is handed the folder: a stub first on
// PATH records its arguments.
void TestGrowth::withoutAFileManagerXdgOpenShowsTheFolder() {
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("arguments"));
    {
        QFile stub(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // Written aside and renamed: the test never reads half a record.
        stub.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + ".new' && mv '" +
                   QFile::encodeName(record) + ".new' '" + QFile::encodeName(record) + "'\n");
        QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    PathOverride path(bin.path() + QLatin1Char(':') + QString::fromLocal8Bit(qgetenv("PATH")));
    const QString folder = homeFolder() + QStringLiteral("/Eigene Dateien/iso");
    QObject context;
    showFolderInFileManager(folder, &context);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
    QCOMPARE(fileBytes(record), QFile::encodeName(folder) + '\n');
}

void TestGrowth::theWindowSaysWhenThereIsNoComparison() {
    HistoryWindow window;
    window.setGrowth(GrowthReport{}, QDir::homePath());
    QCOMPARE(window.growthTexts(), QStringList{noComparisonText()});
    QVERIFY(!window.growthButton(0));
    window.setGrowth(sampleReport(kNow), QDir::homePath());
    QCOMPARE(window.growthTexts().size(), 2);
    window.setGrowth(GrowthReport{}, QDir::homePath());
    QCOMPARE(window.growthTexts().size(), 1);
}

QTEST_MAIN(TestGrowth)
#include "tst_growth.moc"
