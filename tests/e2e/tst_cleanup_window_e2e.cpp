// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtSpiWatch.h"
#include "E2eSupport.h"
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kWmState = QStringLiteral(WM_STATE_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const int kTimeout = 30000;
const QString kWindowName = QStringLiteral("^Speicher freigeben$");
// Longer than a key waits in the window for the focus to settle.
const int kSettle = 1200;
const QByteArray kLetter = "Liebe Oma, vielen Dank für die Socken.\n";

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList rowTitles(const QJsonObject& texts) {
    QStringList titles;
    for (const QJsonValue& row : texts.value(QStringLiteral("rows")).toArray())
        titles << row.toObject().value(QStringLiteral("title")).toString();
    return titles;
}

bool ticked(const QJsonObject& texts, int row) {
    return texts.value(QStringLiteral("rows")).toArray().at(row).toObject().value(QStringLiteral("checked")).toBool();
}

QString status(const QJsonObject& texts) {
    return texts.value(QStringLiteral("status")).toString();
}

int runsStarted(const QJsonObject& texts) {
    return texts.value(QStringLiteral("runsStarted")).toInt();
}

bool anyRowEnabled(const QJsonObject& texts) {
    for (const QJsonValue& row : texts.value(QStringLiteral("rows")).toArray()) {
        if (row.toObject().value(QStringLiteral("enabled")).toBool())
            return true;
    }
    return false;
}

bool writeScript(const QString& path, const QByteArray& text) {
    return write(path, text) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                QFile::ReadOther | QFile::ExeOther);
}

// Thresholds far from the machine's free space, so that other work on the disk cannot change
// the level: all well, a yellow warning, a red one.
QVariantMap preferences(double yellowGB, double redGB) {
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), yellowGB},
            {QStringLiteral("redGB"), redGB}};
}

// A file of `bytes` whose blocks are really allocated (without writing them where the file
// system can reserve them at once).
bool allocate(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool done = posix_fallocate(fd, 0, bytes) == 0;
    if (!done) {
        const QByteArray chunk(1 << 20, 'z');
        done = true;
        for (qint64 left = bytes; done && left > 0; left -= chunk.size())
            done = ::write(fd, chunk.constData(), std::min<qint64>(left, chunk.size())) > 0;
    }
    close(fd);
    return done;
}

// Bytes allocated on disk by everything below `folder` that is not a folder, links not followed.
qint64 allocatedBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st {};
        if (lstat(QFile::encodeName(it.next()).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            total += qint64(st.st_blocks) * 512;
    }
    return total;
}

// Every path below `folder` with each file's size or each link's target, sorted.
QStringList sizedTreeOf(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString what = info.isSymLink() ? QStringLiteral("-> ") + info.symLinkTarget()
                             : info.isDir()   ? QStringLiteral("/")
                                              : QString::number(info.size());
        entries << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + what;
    }
    entries.sort();
    return entries;
}

} // namespace

// The cleanup window of the real program on a headless desktop, opened from a warning and from
// the menu, run with the keyboard, and judged from outside: the files in its home folder, the
// windows on screen, the notifications on the bus, and what the window shows as a screen reader
// reads it over AT-SPI (CleanupWindowWatch).
class TestCleanupWindowEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aWarningOpensTheWindowAndReturnCleansTheCachesOnly();
    void fromTheMenuTheTrashIsAskedForAndAbbrechenKeepsIt();
    void aRunOutlivesItsWindow();
    void aDoubleClickRunsOnceAndFullScreenIsRefused();
    void theDeveloperCachesRowEmptiesThePackageToolsCachesOnly();
    void aCacheItMayNotChangeIsNamedInTheReport();

private:
    // Opens the window through the tray menu: "Speicher freigeben …" is its second command.
    void openFromMenu(const AppUnderTest& app);
    // Gives the window the focus and lets it hold it long enough for Return to act there.
    void settleFocusOn(const QString& id) const;
    // A home folder with caches worth emptying, documents outside it reached through a link, and
    // a freedesktop Trash.
    void makeHome(const QString& home);
    // Starts the program with its AT-SPI bridge on and reads its cleanup window from then on.
    bool start(AppUnderTest& app, const QStringList& environment = {});
    QJsonObject windowTexts() const;
    std::optional<DesktopWindow> trayIcon(const AppUnderTest& app) const;

    E2eFixture e2e_{kArtifacts};
    QTemporaryDir outside_; // the documents
    std::unique_ptr<CleanupWindowWatch> watch_;
    double freeGB_ = 0;
};

void TestCleanupWindowEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QVERIFY(outside_.isValid());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
    QVERIFY2(startAccessibilityBus(e2e_.desktop(), &error), qPrintable(error));
    freeGB_ = freeGBOfRoot();
    QVERIFY(freeGB_ > 4);
}

void TestCleanupWindowEndToEnd::init() {
    e2e_.init();
}

void TestCleanupWindowEndToEnd::cleanup() {
    if (watch_ && QTest::currentTestFailed())
        qInfo().noquote() << "the AT-SPI reader said:" << QString::fromUtf8(watch_->output());
    watch_.reset();
    e2e_.cleanup();
}

bool TestCleanupWindowEndToEnd::start(AppUnderTest& app, const QStringList& environment) {
    if (!app.start(accessibilityOn() + environment))
        return false;
    watch_ = std::make_unique<CleanupWindowWatch>(e2e_.desktop(), app.pid());
    return watch_->running();
}

void TestCleanupWindowEndToEnd::makeHome(const QString& home) {
    const QString cache = home + QStringLiteral("/.cache");
    QVERIFY(write(cache + QStringLiteral("/.hidden-at-top"), QByteArray(4096, 'h')));
    QVERIFY(write(cache + QStringLiteral("/browser/.lock"), "1"));
    QVERIFY(write(cache + QStringLiteral("/browser/cache2/entries/0A1B2C"), QByteArray(256 * 1024, 'b')));
    QVERIFY(write(cache + QStringLiteral("/thumbnails/normal/.thumb.png"), QByteArray(16 * 1024, 't')));
    QVERIFY(QDir().mkpath(cache + QStringLiteral("/empty/deeper")));

    const QString documents = outside_.filePath(QStringLiteral("documents"));
    QVERIFY(write(documents + QStringLiteral("/Brief.txt"), kLetter));
    QVERIFY(write(documents + QStringLiteral("/Fotos/Urlaub.jpg"), QByteArray(64 * 1024, 'j')));
    QVERIFY(QFile::link(documents, cache + QStringLiteral("/documents-link")));
    QVERIFY(QFile::link(documents + QStringLiteral("/Brief.txt"), cache + QStringLiteral("/browser/letter-link")));

    const QString trash = home + QStringLiteral("/.local/share/Trash");
    QVERIFY(write(trash + QStringLiteral("/files/alt.txt"), "weg damit\n"));
    QVERIFY(write(trash + QStringLiteral("/files/Ordner/inhalt.txt"), "auch weg\n"));
    QVERIFY(write(trash + QStringLiteral("/info/alt.txt.trashinfo"),
                  "[Trash Info]\nPath=/home/user/alt.txt\nDeletionDate=2024-03-01T10:00:00\n"));
    QVERIFY(write(trash + QStringLiteral("/info/Ordner.trashinfo"),
                  "[Trash Info]\nPath=/home/user/Ordner\nDeletionDate=2024-03-01T10:00:01\n"));
    QVERIFY(write(trash + QStringLiteral("/directorysizes"), "4096 1709287201000 Ordner\n"));
}

QJsonObject TestCleanupWindowEndToEnd::windowTexts() const {
    return watch_ ? watch_->texts() : QJsonObject();
}

void TestCleanupWindowEndToEnd::openFromMenu(const AppUnderTest& app) {
    std::optional<DesktopWindow> tray;
    QTRY_VERIFY_WITH_TIMEOUT((tray = trayIcon(app)).has_value(), kTimeout);
    e2e_.xdotool({QStringLiteral("mousemove"), QString::number(tray->frame.center().x()),
                  QString::number(tray->frame.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(500);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
}

void TestCleanupWindowEndToEnd::settleFocusOn(const QString& id) const {
    e2e_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    QTest::qWait(kSettle);
}

std::optional<DesktopWindow> TestCleanupWindowEndToEnd::trayIcon(const AppUnderTest& app) const {
    for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid())) {
        if (window.frame.width() <= 64 && window.frame.height() <= 64)
            return window;
    }
    return std::nullopt;
}

void TestCleanupWindowEndToEnd::aWarningOpensTheWindowAndReturnCleansTheCachesOnly() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    makeHome(app.home());
    const QString trash = app.home() + QStringLiteral("/.local/share/Trash");
    const QStringList trashBefore = entriesOf(trash + QStringLiteral("/files"));
    app.writePreferences(preferences(std::ceil(freeGB_) + 1000.0, std::floor(freeGB_ / 2.0)));
    QVERIFY(start(app));

    // The yellow warning; its default action, as a click on the bubble, opens the window.
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 1, kTimeout);
    QCOMPARE(e2e_.notifyCallsSinceInit().at(0).summary, QStringLiteral("🟡 SSD-Speicher wird knapp"));
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.desktop().invokeDefaultAction(), 10000);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the warning did not open the cleanup window");
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    QCOMPARE(rowTitles(windowTexts()), (QStringList{QStringLiteral("App-Caches"), QStringLiteral("Protokolldateien"),
                                                    QStringLiteral("Papierkorb leeren")}));
    QVERIFY(ticked(windowTexts(), 0) && ticked(windowTexts(), 1) && !ticked(windowTexts(), 2));
    QVERIFY(windowTexts().value(QStringLiteral("runEnabled")).toBool());
    QVERIFY(status(windowTexts()).isEmpty());
    QTest::qWait(300); // let the window finish drawing the sizes before the picture
    e2e_.shoot(QStringLiteral("cleanup-window-measured"), window);
    QCOMPARE(visibleWindowsNamed(e2e_.desktop(), kWindowName).size(), 1);

    // Red thresholds now: only a storage check after the run (finished) can notice them before
    // the five-minute timer.
    app.writePreferences(preferences(std::ceil(freeGB_) + 1000.0, std::ceil(freeGB_) + 500.0));
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    static const QRegularExpression report(QStringLiteral(R"(^Fertig – jetzt (.+ GB) frei \(\+(.+ GB)\)\.$)"));
    QTRY_VERIFY_WITH_TIMEOUT(report.match(status(windowTexts())).hasMatch(), kTimeout);
    const QRegularExpressionMatch reported = report.match(status(windowTexts()));
    QVERIFY2(std::abs(parseShownGB(reported.captured(1)) - freeGBOfRoot()) < 1.0, qPrintable(reported.captured(0)));
    QVERIFY(parseShownGB(reported.captured(2)) >= 0);
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-window-report"), e2e_.waitForWindowNamed(kWindowName, kTimeout));

    // The caches folder is empty but still there; the documents behind its links are whole;
    // the Trash was not ticked and is as it was.
    const QString cache = app.home() + QStringLiteral("/.cache");
    QVERIFY(QFileInfo(cache).isDir());
    QCOMPARE(entriesOf(cache), QStringList());
    QCOMPARE(read(outside_.filePath(QStringLiteral("documents/Brief.txt"))), kLetter);
    QCOMPARE(QFileInfo(outside_.filePath(QStringLiteral("documents/Fotos/Urlaub.jpg"))).size(), 64 * 1024);
    QCOMPARE(entriesOf(trash + QStringLiteral("/files")), trashBefore);
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("/directorysizes")));

    // The check after the run saw the red thresholds: the bubble turned red in place.
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 2, kTimeout);
    const NotifyCall red = e2e_.notifyCallsSinceInit().at(1);
    QCOMPARE(red.summary, QStringLiteral("🔴 SSD fast voll!"));
    QCOMPARE(red.replacesId, *e2e_.notifyCallsSinceInit().at(0).returnedId);

    // What the tray's tool tip says now, for the eye (a hover shows it).
    if (const auto tray = trayIcon(app)) {
        e2e_.xdotool({QStringLiteral("mousemove"), QString::number(tray->frame.center().x()),
                      QString::number(tray->frame.center().y())});
        QTest::qWait(1500);
        e2e_.shoot(QStringLiteral("tray-tooltip-after-cleanup"));
        e2e_.xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")});
    }

    // The window is still there, idle, with its ticks as they were; a new pass measures again.
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    QVERIFY(ticked(windowTexts(), 0) && ticked(windowTexts(), 1) && !ticked(windowTexts(), 2));
    QTRY_VERIFY_WITH_TIMEOUT(windowTexts().value(QStringLiteral("runEnabled")).toBool(), kTimeout);
    QVERIFY(app.running());
}

void TestCleanupWindowEndToEnd::fromTheMenuTheTrashIsAskedForAndAbbrechenKeepsIt() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    makeHome(app.home());
    const QString trash = app.home() + QStringLiteral("/.local/share/Trash");
    app.writePreferences(preferences(1.0, 0.5)); // all well: no warning
    QVERIFY(start(app));

    openFromMenu(app);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the menu did not open the cleanup window");
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);

    // Choosing it again while it is open brings the same window forward.
    openFromMenu(app);
    QTest::qWait(1000);
    const QList<DesktopWindow> windows = visibleWindowsNamed(e2e_.desktop(), kWindowName);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first().id, window->id);

    // Tick the Trash with the keyboard: the third checkbox.
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QTRY_VERIFY_WITH_TIMEOUT(ticked(windowTexts(), 2), 10000);

    // Return asks first; a second Return 300 ms later answers the question with "Abbrechen",
    // which leaves everything as it was.
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const std::optional<DesktopWindow> question = e2e_.waitForWindowNamed(QStringLiteral("^Halvory$"), kTimeout);
    QVERIFY2(question, "no question before emptying the Trash");
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-trash-question"), question);
    e2e_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), question->id});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(e2e_.desktop(), QStringLiteral("^Halvory$")).isEmpty(), 10000);
    QTest::qWait(1000);
    QVERIFY(status(windowTexts()).isEmpty());
    QVERIFY(!windowTexts().value(QStringLiteral("busy")).toBool());
    QCOMPARE(runsStarted(windowTexts()), 0);
    QCOMPARE(entriesOf(trash + QStringLiteral("/files")),
             (QStringList{QStringLiteral("Ordner"), QStringLiteral("alt.txt")}));
    QCOMPARE(entriesOf(trash + QStringLiteral("/info")).size(), 2);
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("/directorysizes")));
    QVERIFY(!entriesOf(app.home() + QStringLiteral("/.cache")).isEmpty());

    // Two Returns in one go, as a key that bounced: the first asks, the second says "Abbrechen".
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300"), QStringLiteral("Return"),
                  QStringLiteral("Return")});
    QTest::qWait(1000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(e2e_.desktop(), QStringLiteral("^Halvory$")).isEmpty(), 10000);
    QCOMPARE(runsStarted(windowTexts()), 0);
    QCOMPARE(entriesOf(trash + QStringLiteral("/info")).size(), 2);

    // Asked again, "Freigeben" chosen on purpose (Tab to it, Space): the Trash and the caches go.
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const std::optional<DesktopWindow> again = e2e_.waitForWindowNamed(QStringLiteral("^Halvory$"), kTimeout);
    QVERIFY(again);
    e2e_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), again->id});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-trash-question-freigeben"), again);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QTRY_VERIFY_WITH_TIMEOUT(status(windowTexts()).startsWith(QStringLiteral("Fertig – jetzt ")), kTimeout);
    QCOMPARE(runsStarted(windowTexts()), 1);
    QCOMPARE(entriesOf(trash + QStringLiteral("/files")), QStringList());
    QCOMPARE(entriesOf(trash + QStringLiteral("/info")), QStringList());
    QVERIFY(!QFileInfo::exists(trash + QStringLiteral("/directorysizes")));
    QCOMPARE(entriesOf(app.home() + QStringLiteral("/.cache")), QStringList());
    QCOMPARE(read(outside_.filePath(QStringLiteral("documents/Brief.txt"))), kLetter);

    // Closing the window and opening it again builds a new one that measures afresh.
    // Closed as its close button would (the window manager's Alt+F4 asks the window to close).
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(e2e_.desktop(), kWindowName).isEmpty(), 10000);
    openFromMenu(app);
    QVERIFY(e2e_.waitForWindowNamed(kWindowName, kTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()) && status(windowTexts()).isEmpty(), kTimeout);
    QVERIFY(app.running());
}

// Closed during a run and opened again from the menu, the window shows the run going on, then
// its report; the storage check after the run still comes. The Trash is emptied by a stand-in
// for gio that waits until the test lets it end (bound over /usr/bin/gio in a mount namespace of
// the program's own).
void TestCleanupWindowEndToEnd::aRunOutlivesItsWindow() {
    const QString gio = outside_.filePath(QStringLiteral("gio-stand-in"));
    const QString gioLog = outside_.filePath(QStringLiteral("gio.log"));
    const QString release = outside_.filePath(QStringLiteral("gio.release"));
    QFile::remove(gioLog);
    QFile::remove(release);
    QVERIFY(writeScript(gio, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(gioLog) + "'\nwhile [ ! -e '" +
                                 QFile::encodeName(release) + "' ]; do sleep 0.1; done\n"));
    const QString launcher = outside_.filePath(QStringLiteral("halvory-with-gio-stand-in"));
    QVERIFY(writeScript(launcher, "#!/bin/sh\nexec unshare --mount --propagation private /bin/sh -c "
                                  "'mount --bind \"$0\" /usr/bin/gio && exec \"$1\"' '" +
                                      QFile::encodeName(gio) + "' '" + QFile::encodeName(kProgram) + "'\n"));
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/gio")))
        QSKIP("no /usr/bin/gio to put the stand-in over");

    AppUnderTest app(e2e_.desktop(), launcher);
    makeHome(app.home());
    const QString trash = app.home() + QStringLiteral("/.local/share/Trash");
    app.writePreferences(preferences(1.0, 0.5)); // all well: no warning
    QVERIFY(start(app));
    QTest::qWait(1000);
    if (!app.running())
        QSKIP(qPrintable(QStringLiteral("the stand-in cannot be mounted over gio here: ") + app.standardError()));

    openFromMenu(app);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the menu did not open the cleanup window");
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QTRY_VERIFY_WITH_TIMEOUT(ticked(windowTexts(), 2), 10000);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const std::optional<DesktopWindow> question = e2e_.waitForWindowNamed(QStringLiteral("^Halvory$"), kTimeout);
    QVERIFY(question);
    e2e_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), question->id});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(gioLog), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(windowTexts().value(QStringLiteral("busy")).toBool(), 10000); // read a moment later

    // Closed while gio hangs, and opened again from the menu: the same run, still going.
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(e2e_.desktop(), kWindowName).isEmpty(), 10000);
    openFromMenu(app);
    const std::optional<DesktopWindow> reopened = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(reopened, "the menu did not open the cleanup window again");
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-window-reopened-during-run"), reopened);
    const QJsonObject running = windowTexts();
    QVERIFY(running.value(QStringLiteral("busy")).toBool());
    QCOMPARE(status(running), QStringLiteral("Wird freigegeben …"));
    QVERIFY(!running.value(QStringLiteral("runEnabled")).toBool());
    QVERIFY(!anyRowEnabled(running));

    // Return in the reopened window starts nothing beside the run.
    settleFocusOn(reopened->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::qWait(500);
    QVERIFY(visibleWindowsNamed(e2e_.desktop(), QStringLiteral("^Halvory$")).isEmpty());
    QCOMPARE(runsStarted(windowTexts()), 1);

    // Red thresholds now: only the check after the run (finished) can notice them.
    app.writePreferences(preferences(std::ceil(freeGB_) + 1000.0, std::ceil(freeGB_) + 500.0));
    QVERIFY(write(release, "go"));
    QTRY_VERIFY_WITH_TIMEOUT(status(windowTexts()).startsWith(QStringLiteral("Fertig – jetzt ")), kTimeout);
    QCOMPARE(runsStarted(windowTexts()), 1);
    QCOMPARE(read(gioLog), QByteArray("trash --empty\n"));
    QCOMPARE(entriesOf(trash + QStringLiteral("/files")), QStringList()); // gio did nothing: emptied directly
    QTRY_VERIFY_WITH_TIMEOUT(!e2e_.notifyCallsSinceInit().isEmpty(), kTimeout);
    QCOMPARE(e2e_.notifyCallsSinceInit().at(0).summary, QStringLiteral("🔴 SSD fast voll!"));
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-window-report-after-reopening"), reopened);
    QVERIFY(app.running());
}

// A double-click on the run button, the run ending between the two clicks: one run. Full screen
// and maximise from the window manager are undone, and the window keeps its size.
void TestCleanupWindowEndToEnd::aDoubleClickRunsOnceAndFullScreenIsRefused() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    makeHome(app.home());
    app.writePreferences(preferences(1.0, 0.5));
    QVERIFY(start(app));
    openFromMenu(app);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the menu did not open the cleanup window");
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()) && windowTexts().value(QStringLiteral("runEnabled")).toBool(),
                             kTimeout);

    const QJsonArray button = windowTexts().value(QStringLiteral("runButton")).toArray(); // on the screen
    QCOMPARE(button.size(), 4);
    const QPoint centre(button.at(0).toInt() + button.at(2).toInt() / 2,
                        button.at(1).toInt() + button.at(3).toInt() / 2);
    QVERIFY2(window->frame.contains(centre), qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    e2e_.xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                  QStringLiteral("150"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(status(windowTexts()).startsWith(QStringLiteral("Fertig – jetzt ")), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()) && !windowTexts().value(QStringLiteral("busy")).toBool(),
                             kTimeout);
    QTest::qWait(500);
    QCOMPARE(runsStarted(windowTexts()), 1);
    QCOMPARE(entriesOf(app.home() + QStringLiteral("/.cache")), QStringList());
    e2e_.xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")});

    for (const QString& state : {QStringLiteral("fullscreen"), QStringLiteral("maximized")}) {
        const QRect before = visibleWindowsNamed(e2e_.desktop(), kWindowName).value(0).frame;
        bool ok = false;
        e2e_.desktop().runTool(kWmState, {window->id, state}, &ok);
        QVERIFY2(ok, qPrintable(state));
        QTest::qWait(1000); // the window manager's change and the window's answer
        e2e_.shoot(QStringLiteral("cleanup-window-after-") + state, e2e_.waitForWindowNamed(kWindowName, kTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(e2e_.desktop(), kWindowName).value(0).frame.size(), before.size(),
                                  10000);
        const QByteArray states = e2e_.desktop().runTool(
            QStringLiteral("xprop"), {QStringLiteral("-id"), window->id, QStringLiteral("_NET_WM_STATE")});
        QVERIFY2(!states.contains("FULLSCREEN") && !states.contains("MAXIMIZED"), states.constData());
    }
    QVERIFY(app.running());
}

void TestCleanupWindowEndToEnd::theDeveloperCachesRowEmptiesThePackageToolsCachesOnly() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    makeHome(app.home());
    const QString home = app.home();
    // npm's cache moved by its variable; Cargo's and Gradle's in their places.
    const QString npmCache = home + QStringLiteral("/.local/share/npm");
    const QStringList emptied{npmCache + QStringLiteral("/_cacache"), home + QStringLiteral("/.cargo/registry/cache"),
                              home + QStringLiteral("/.cargo/registry/src"),
                              home + QStringLiteral("/.cargo/git/checkouts"), home + QStringLiteral("/.gradle/caches")};
    QVERIFY(allocate(emptied[0] + QStringLiteral("/content-v2/sha512/3f/a1/9c0d"), 80'000'000));
    QVERIFY(write(emptied[0] + QStringLiteral("/index-v5/3f/a1/index"), "{\"key\":\"make-fetch-happen\"}\n"));
    QVERIFY(allocate(emptied[1] + QStringLiteral("/index.crates.io-6f17d22bba15001f/serde-1.0.200.crate"), 50'000'000));
    QVERIFY(
        allocate(emptied[2] + QStringLiteral("/index.crates.io-6f17d22bba15001f/serde-1.0.200/src/de.rs"), 40'000'000));
    QVERIFY(QFile::link(outside_.filePath(QStringLiteral("documents")),
                        emptied[2] + QStringLiteral("/index.crates.io-6f17d22bba15001f/documents-link")));
    QVERIFY(allocate(emptied[3] + QStringLiteral("/tool-1a2b3c/9f8e7d6/.git/objects/pack/pack.pack"), 20'000'000));
    QVERIFY(allocate(emptied[4] + QStringLiteral("/modules-2/files-2.1/org.example/lib/1.0/lib-1.0.jar"), 40'000'000));
    QVERIFY(write(emptied[4] + QStringLiteral("/.tmp/gradle.lock"), "lock"));
    // Beside them: npm's old folder (no longer its cache), the tools' own programs, indexes,
    // settings and wrapper, and a Maven repository with an artifact built here.
    QVERIFY(allocate(home + QStringLiteral("/.npm/_cacache/content-v2/old"), 10'000'000));
    QVERIFY(write(home + QStringLiteral("/.cargo/bin/cargo"), QByteArray(4096, 'c')));
    QVERIFY(write(home + QStringLiteral("/.cargo/registry/index/index.crates.io-6f17d22bba15001f/config.json"), "{}"));
    QVERIFY(write(home + QStringLiteral("/.cargo/git/db/tool-1a2b3c/HEAD"), "ref: refs/heads/main\n"));
    QVERIFY(write(home + QStringLiteral("/.gradle/wrapper/dists/gradle-8.5-bin/gradle-8.5.zip"), "zip"));
    QVERIFY(write(home + QStringLiteral("/.m2/repository/org/example/app/1.0-SNAPSHOT/app-1.0-SNAPSHOT.jar"),
                  QByteArray(20000, 'j')));
    qint64 expected = 0;
    for (const QString& folder : emptied)
        expected += allocatedBelow(folder);
    QVERIFY(expected >= 230'000'000);

    app.writePreferences(preferences(1.0, 0.5)); // all well: no warning
    QVERIFY(start(app, {QStringLiteral("npm_config_cache=") + npmCache + QStringLiteral("/")}));
    std::optional<DesktopWindow> tray;
    QTRY_VERIFY_WITH_TIMEOUT((tray = trayIcon(app)).has_value(), kTimeout);
    e2e_.xdotool({QStringLiteral("mousemove"), QString::number(tray->frame.center().x()),
                  QString::number(tray->frame.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(500);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the menu did not open the cleanup window");

    // The row stands after the logs, unticked, with the size of exactly those five folders.
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    QCOMPARE(rowTitles(windowTexts()),
             (QStringList{QStringLiteral("App-Caches"), QStringLiteral("Protokolldateien"),
                          QStringLiteral("Entwickler-Caches"), QStringLiteral("Papierkorb leeren")}));
    QVERIFY(ticked(windowTexts(), 0) && ticked(windowTexts(), 1) && !ticked(windowTexts(), 2));
    const QString shown =
        windowTexts().value(QStringLiteral("rows")).toArray().at(2).toObject().value(QStringLiteral("size")).toString();
    QCOMPARE(parseShownGB(shown), std::round(double(expected) / 1e8) / 10);
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-window-developer-caches"), window);

    // Only this row ticked, with the keyboard: the first two off, the third on. Then Return.
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("space"), QStringLiteral("Tab"), QStringLiteral("space"),
                  QStringLiteral("Tab"), QStringLiteral("space")});
    QTRY_VERIFY_WITH_TIMEOUT(!ticked(windowTexts(), 0) && !ticked(windowTexts(), 1) && ticked(windowTexts(), 2), 10000);
    QCOMPARE(parseShownGB(windowTexts().value(QStringLiteral("total")).toString().section(QLatin1String("ca. "), 1)),
             parseShownGB(shown));
    const QStringList homeBefore = sizedTreeOf(home); // with whatever the program itself wrote there
    QTest::qWait(kSettle);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(status(windowTexts()).startsWith(QStringLiteral("Fertig – jetzt ")), kTimeout);
    QVERIFY(visibleWindowsNamed(e2e_.desktop(), QStringLiteral("^Halvory$")).isEmpty()); // nothing was asked

    // The five folders are there and empty; everything else in the home is as it was, the
    // documents behind the link included.
    QStringList homeAfter = homeBefore;
    homeAfter.removeIf([&](const QString& entry) {
        for (const QString& folder : emptied) {
            if (entry.startsWith(QDir(home).relativeFilePath(folder) + QLatin1Char('/')))
                return true;
        }
        return false;
    });
    for (const QString& folder : emptied) {
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QCOMPARE(entriesOf(folder), QStringList());
    }
    // The program's own history gains the row of the check after the run.
    const auto withoutHistory = [](QStringList tree) {
        tree.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String(".local/state/halvory/")); });
        return tree;
    };
    QCOMPARE(withoutHistory(sizedTreeOf(home)), withoutHistory(homeAfter));
    QCOMPARE(read(outside_.filePath(QStringLiteral("documents/Brief.txt"))), kLetter);
    QCOMPARE(QFileInfo(outside_.filePath(QStringLiteral("documents/Fotos/Urlaub.jpg"))).size(), 64 * 1024);

    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-window-developer-caches-emptied"), window);
    QVERIFY(app.running());
}

// The caches live on a disk of their own that is read-only: nothing there can be removed, so the
// run does not end in a bare "Fertig" but names App-Caches on a second line.
void TestCleanupWindowEndToEnd::aCacheItMayNotChangeIsNamedInTheReport() {
    SmallFileSystem disk(SmallFileSystem::Kind::tmpfs, 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a disk for the caches: ") + disk.error()));
    const QString cache = disk.path() + QStringLiteral("/cache");
    QVERIFY(write(cache + QStringLiteral("/browser/entry"), QByteArray(32 * 1024, 'b')));
    QVERIFY(write(cache + QStringLiteral("/.hidden"), "h"));
    QProcess remount;
    remount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), disk.path()});
    QVERIFY(remount.waitForFinished(30000) && remount.exitCode() == 0);

    AppUnderTest app(e2e_.desktop(), kProgram);
    QVERIFY(QFile::link(cache, app.home() + QStringLiteral("/.cache")));
    QVERIFY(write(app.home() + QStringLiteral("/.local/share/xorg/Xorg.0.log"), "log\n"));
    app.writePreferences(preferences(1.0, 0.5)); // all well: no warning
    QVERIFY(start(app));

    openFromMenu(app);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the menu did not open the cleanup window");
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    QVERIFY(ticked(windowTexts(), 0) && ticked(windowTexts(), 1));
    settleFocusOn(window->id);
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    static const QRegularExpression report(
        QStringLiteral(R"(^Fertig – jetzt .+ GB frei \(\+.+ GB\)\.\nNicht vollständig bereinigt: App-Caches$)"));
    QTRY_VERIFY_WITH_TIMEOUT(report.match(status(windowTexts())).hasMatch(), kTimeout);
    QTest::qWait(300);
    e2e_.shoot(QStringLiteral("cleanup-window-not-fully-cleaned"), e2e_.waitForWindowNamed(kWindowName, kTimeout));
    QCOMPARE(entriesOf(cache), (QStringList{QStringLiteral(".hidden"), QStringLiteral("browser")}));
    QCOMPARE(entriesOf(app.home() + QStringLiteral("/.local/share/xorg")), QStringList());
}

QTEST_MAIN(TestCleanupWindowEndToEnd)
#include "tst_cleanup_window_e2e.moc"
