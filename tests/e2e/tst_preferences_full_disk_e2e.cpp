// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "PreferenceText.h"
#include "SmallFileSystem.h"
#include "platform/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Drives the real program through its tray icon and keyboard while its config folder lies on a
// mounted file system without free blocks, then compares the files there byte for byte. Each test
// makes the disk, writes its starting files, fills the disk and only then starts the program;
// files written after the filling would themselves fail. The window helpers sort the program's
// windows by size alone: small ones are the tray icon, big ones the menu, a dialog or an alert. A
// test therefore has to see one big window gone before it opens the next.
const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const int kTimeout = 30000;

// Both sides must be over the limit: a window of 100x60 is still small, one of 101x61 is big.
bool isBig(const DesktopWindow& window) {
    return window.frame.width() > 100 && window.frame.height() > 60;
}

// Thresholds far below any real free space: no warning gets in the way.
const QByteArray kHandWritten = "# edited by hand\n"
                                "[General]\n"
                                "didSetupLogin=true\n"
                                "yellowGB = 2\n"
                                "redGB=1\n"
                                "showInMenuBar=true\n"
                                "\n"
                                "[Notes]\n"
                                "text=keep me\n";

} // namespace

// The real program with its config folder on a small file system that is full: every save from
// the menu, the threshold dialog and the first launch leaves halvory.conf and the autostart entry
// whole (new complete text or byte for byte as before) and the user hears of the failure once.
class TestPreferencesFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuSettingsOnAFullDisk();
    void thresholdDialogOnAFullDisk();
    void firstLaunch_data();
    void firstLaunch();

private:
    // A small file system holding halvory/ and autostart/, skipping the test where it cannot be mounted.
    std::unique_ptr<SmallFileSystem> configDisk();
    bool startOn(AppUnderTest& app, const SmallFileSystem& disk);
    std::optional<DesktopWindow> trayOf(const AppUnderTest& app) const;
    void openMenu(const AppUnderTest& app) const;
    QList<DesktopWindow> bigWindowsOf(const AppUnderTest& app) const;
    // Waits for a big window of the program other than `other`.
    std::optional<DesktopWindow> waitForBigWindow(const AppUnderTest& app, const QString& other = QString()) const;
    void answer(const DesktopWindow& window, const QString& key) const;

    // One desktop session serves all tests: it is started once in initTestCase(), while init() and
    // cleanup() run around every test and data row.
    E2eFixture e2e_{kArtifacts};
};

void TestPreferencesFullDisk::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
}

void TestPreferencesFullDisk::init() {
    e2e_.init();
}

void TestPreferencesFullDisk::cleanup() {
    e2e_.cleanup();
}

// Returns null when the mount fails and leaves the skipping to the caller, because a QSKIP in here
// would only return from this helper. The two folders are made now, while there is still room for
// them.
std::unique_ptr<SmallFileSystem> TestPreferencesFullDisk::configDisk() {
    auto disk = std::make_unique<SmallFileSystem>();
    if (!disk->mounted())
        return nullptr;
    QDir().mkpath(disk->path() + QStringLiteral("/halvory"));
    QDir().mkpath(disk->path() + QStringLiteral("/autostart"));
    return disk;
}

bool TestPreferencesFullDisk::startOn(AppUnderTest& app, const SmallFileSystem& disk) {
    return app.start({QStringLiteral("XDG_CONFIG_HOME=") + disk.path()});
}

// Takes the first visible window that is neither big nor of zero width, and gives nothing when
// none turns up within kTimeout.
std::optional<DesktopWindow> TestPreferencesFullDisk::trayOf(const AppUnderTest& app) const {
    return E2eFixture::waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                if (!isBig(window) && window.frame.width() > 0)
                    return window;
            return std::nullopt;
        },
        kTimeout);
}

// A failed check in here only returns from this helper: the test is marked as failed, but its next
// lines still run. Any big window counts as the opened menu, so none may be on screen when this is
// called.
void TestPreferencesFullDisk::openMenu(const AppUnderTest& app) const {
    // The tray may still move a new icon into its place; a click that came before that missed it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Looked up anew for each attempt, so that a click after a miss goes to where the icon is
        // now. Each attempt waits up to 30000 / 3 = 10000 ms for the menu.
        const std::optional<DesktopWindow> tray = trayOf(app);
        QVERIFY2(tray, "no tray icon");
        e2e_.xdotool({QStringLiteral("mousemove"), QString::number(tray->frame.center().x()),
                      QString::number(tray->frame.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        if (QTest::qWaitFor([&] { return !bigWindowsOf(app).isEmpty(); }, kTimeout / 3))
            return;
    }
    QFAIL("a click on the tray icon did not open the menu");
}

QList<DesktopWindow> TestPreferencesFullDisk::bigWindowsOf(const AppUnderTest& app) const {
    QList<DesktopWindow> big;
    for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
        if (isBig(window))
            big += window;
    return big;
}

// Windows are told apart by id, so an alert is found even while the dialog it came from is still
// open.
std::optional<DesktopWindow> TestPreferencesFullDisk::waitForBigWindow(const AppUnderTest& app,
                                                                       const QString& other) const {
    return E2eFixture::waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            for (const DesktopWindow& window : bigWindowsOf(app))
                if (window.id != other)
                    return window;
            return std::nullopt;
        },
        kTimeout);
}

// The window is activated first, and --sync waits until that has happened; otherwise the key could
// go to whichever window had the focus before.
void TestPreferencesFullDisk::answer(const DesktopWindow& window, const QString& key) const {
    e2e_.desktop().runTool(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id});
    e2e_.xdotool({QStringLiteral("key"), key});
}

void TestPreferencesFullDisk::menuSettingsOnAFullDisk() {
    const std::unique_ptr<SmallFileSystem> disk = configDisk();
    if (!disk)
        QSKIP("cannot mount a small file system here (the test needs to run as root)");
    const QString conf = disk->path() + QStringLiteral("/halvory/halvory.conf");
    const QString entry = disk->path() + QStringLiteral("/autostart/halvory.desktop");
    {
        // The inner block closes both files at its end. Until then their text may still sit in
        // QFile's buffer, and it has to be on the disk before the filling starts.
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kHandWritten);
        QFile autostart(entry);
        QVERIFY(autostart.open(QIODevice::WriteOnly));
        autostart.write(XdgAutostart::entryText(kProgram));
    }
    const QByteArray entryBefore = fileBytes(entry);
    QVERIFY(disk->fillToSpareBlocks(0));

    // Declared after the disk and so destroyed before it, also when a failed check leaves the test
    // early.
    AppUnderTest app(e2e_.desktop(), kProgram);
    QVERIFY(startOn(app, *disk));

    // "Prüfintervall" → "15 Minuten": the save fails and says why, once.
    openMenu(app);
    // The keys count rows from the top of the menu: five Downs reach the submenu, Right enters it,
    // two more Downs reach the choice. A row added to or taken from the menu shifts the counts in
    // all key sequences of this test.
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Return")});
    const std::optional<DesktopWindow> alert = waitForBigWindow(app);
    QVERIFY2(alert, "no alert about the failed save");
    QCOMPARE(alert->name, QStringLiteral("Halvory"));
    e2e_.shoot(QStringLiteral("full-disk-menu-alert"), alert);
    // Compared while the alert is still open: the failed save must have left both files alone
    // before the user answers.
    QCOMPARE(fileBytes(conf), kHandWritten);
    QCOMPARE(fileBytes(entry), entryBefore);
    answer(*alert, QStringLiteral("Return"));
    // Without this wait openMenu() would take the closing alert for the menu and return at once.
    QTRY_VERIFY_WITH_TIMEOUT(bigWindowsOf(app).isEmpty(), kTimeout);

    // "Freien Speicher in der Menüleiste zeigen" fails the same way: no second alert. The threshold
    // dialog opened next is the one window on screen.
    openMenu(app);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(bigWindowsOf(app).isEmpty(), kTimeout);
    openMenu(app);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Return")});
    // The height is asked for as well because isBig() is content with little: a window of 400x120
    // is big but does not end this wait.
    QTRY_VERIFY_WITH_TIMEOUT(bigWindowsOf(app).size() == 1 && bigWindowsOf(app).first().frame.height() > 150, kTimeout);
    QCOMPARE(bigWindowsOf(app).size(), 1);
    answer(bigWindowsOf(app).first(), QStringLiteral("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(bigWindowsOf(app).isEmpty(), kTimeout);
    QCOMPARE(fileBytes(conf), kHandWritten);
    QCOMPARE(fileBytes(entry), entryBefore);

    // With room again, the next change writes everything of this session, and only that.
    QVERIFY(disk->releaseBlocks(1));
    openMenu(app);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    // Both changes are expected although the first of them failed to save: the program has to keep
    // unsaved values and write them with the next save. intervalMinutes goes straight to 30, as
    // the later choice replaces the 15 that never reached the disk. The comment, the spacing in
    // "yellowGB = 2" and the [Notes] group have to survive.
    QByteArray expected = withPreferenceValue(kHandWritten, "showInMenuBar", "false");
    expected = withPreferenceValue(expected, "intervalMinutes", "30");
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(conf), expected, kTimeout);
    QCOMPARE(fileBytes(entry), entryBefore);
    QVERIFY(bigWindowsOf(app).isEmpty());
    // Hidden files are listed too, since the temporary of a save has a name that starts with a
    // dot. One left behind would make this list longer.
    QCOMPARE(QDir(disk->path() + QStringLiteral("/halvory")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("halvory.conf")});
    QVERIFY(app.running());
}

void TestPreferencesFullDisk::thresholdDialogOnAFullDisk() {
    const std::unique_ptr<SmallFileSystem> disk = configDisk();
    if (!disk)
        QSKIP("cannot mount a small file system here (the test needs to run as root)");
    const QString conf = disk->path() + QStringLiteral("/halvory/halvory.conf");
    // The test clicks nothing before it waits for the dialog; this key makes the program open it
    // at launch.
    const QByteArray before = withPreferenceValue(kHandWritten, "demo", "thresholds");
    {
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(disk->fillToSpareBlocks(0));

    AppUnderTest app(e2e_.desktop(), kProgram);
    QVERIFY(startOn(app, *disk));
    const std::optional<DesktopWindow> dialog = waitForBigWindow(app);
    QVERIFY2(dialog, "the threshold dialog did not open");
    e2e_.desktop().runTool(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog->id});
    // ctrl+a selects the old number, so typing replaces it instead of adding digits to it. The
    // second value has a decimal comma, as a German user types it.
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    e2e_.xdotool({QStringLiteral("type"), QStringLiteral("90")});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    e2e_.xdotool({QStringLiteral("type"), QStringLiteral("30,5")});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // The dialog is left out by its id, or the wait could end at once with the dialog itself.
    const std::optional<DesktopWindow> alert = waitForBigWindow(app, dialog->id);
    QVERIFY2(alert, "no alert about the failed save");
    e2e_.shoot(QStringLiteral("full-disk-threshold-alert"), alert);
    // Only the alert is left: the dialog has closed although its values could not be saved.
    QCOMPARE(bigWindowsOf(app).size(), 1);
    QCOMPARE(fileBytes(conf), before);
    answer(*alert, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(bigWindowsOf(app).isEmpty(), kTimeout);
    // Compared again, because closing the alert must not set off another write.
    QCOMPARE(fileBytes(conf), before);
    QCOMPARE(QDir(disk->path() + QStringLiteral("/halvory")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("halvory.conf")});
    QVERIFY(!QFileInfo::exists(disk->path() + QStringLiteral("/autostart/halvory.desktop")));
    QVERIFY(app.running());
}

void TestPreferencesFullDisk::firstLaunch_data() {
    QTest::addColumn<int>("spareBlocks");
    QTest::addColumn<bool>("withFile"); // a hand-written file without didSetupLogin, or none
    QTest::newRow("no room, no file: nothing is written, nothing registered, one alert") << 0 << false;
    QTest::newRow("no room, a file: it stays as it was, nothing registered, one alert") << 0 << true;
    // One block can do for two short files if the config comes first: its new text takes the free
    // block, the rename gives back the block of the old text, and the autostart entry takes that
    // one.
    QTest::newRow("one block free: both files are written whole") << 1 << true;
}

void TestPreferencesFullDisk::firstLaunch() {
    QFETCH(int, spareBlocks);
    QFETCH(bool, withFile);
    const std::unique_ptr<SmallFileSystem> disk = configDisk();
    if (!disk)
        QSKIP("cannot mount a small file system here (the test needs to run as root)");
    const QString conf = disk->path() + QStringLiteral("/halvory/halvory.conf");
    const QString entry = disk->path() + QStringLiteral("/autostart/halvory.desktop");
    QByteArray before;
    if (withFile) {
        before = kHandWritten;
        // Without this line in the file the program treats the launch as its first.
        before.replace("didSetupLogin=true\n", "");
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(disk->fillToSpareBlocks(spareBlocks));

    AppUnderTest app(e2e_.desktop(), kProgram);
    QVERIFY(startOn(app, *disk));
    if (spareBlocks > 0) {
        // The wait is for the autostart entry, and the config is then compared once without
        // waiting. This holds only as long as the program writes the config before the entry.
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(entry), XdgAutostart::entryText(kProgram), kTimeout);
        QCOMPARE(fileBytes(conf), withPreferenceValue(before, "didSetupLogin", "true"));
        QVERIFY(bigWindowsOf(app).isEmpty());
        return;
    }
    const std::optional<DesktopWindow> alert = waitForBigWindow(app);
    QVERIFY2(alert, "no alert about the failed save");
    e2e_.shoot(QStringLiteral("full-disk-first-launch-alert"), alert);
    QCOMPARE(bigWindowsOf(app).size(), 1);
    // With no file at the start there must be none now; even an empty halvory.conf fails the test.
    if (withFile)
        QCOMPARE(fileBytes(conf), before);
    else
        QVERIFY(!QFileInfo::exists(conf));
    QVERIFY(!QFileInfo::exists(entry));
    answer(*alert, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(bigWindowsOf(app).isEmpty(), kTimeout);
    // Checked a second time, as the program must not register itself once the alert is answered
    // either.
    QVERIFY(!QFileInfo::exists(entry));
    QCOMPARE(QDir(disk->path() + QStringLiteral("/halvory")).entryList(QDir::Files | QDir::Hidden),
             withFile ? QStringList{QStringLiteral("halvory.conf")} : QStringList());
    QVERIFY(app.running());
}

QTEST_MAIN(TestPreferencesFullDisk)
#include "tst_preferences_full_disk_e2e.moc"
