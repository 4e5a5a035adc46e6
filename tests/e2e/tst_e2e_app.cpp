// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "Format.h"
#include "PrivateBus.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kFakeLogind = QStringLiteral(FAKE_LOGIND_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
// In milliseconds, an upper bound and not a delay: the waits poll and end as soon as their
// condition holds, so a generous value costs time only when a test fails.
const int kLaunchTimeout = 30000;

// Both sides must exceed their limit, so a 300 by 40 strip counts as small. The tests also use the
// negation to find the tray icon among the program's windows, so an icon larger than 100 by 60
// would be taken for a dialog or menu.
bool isBig(const DesktopWindow& window) {
    return window.frame.width() > 100 && window.frame.height() > 60;
}

// A process of the test's own, ended by pid when the guard goes.
struct ProcessGuard {
    QProcess process;
    // Also runs when a failed QVERIFY returns early from a test. The member is destroyed only
    // after this body, so endProcess still gets a live QProcess.
    ~ProcessGuard() { endProcess(process); }
};

} // namespace

// The real program on a real, headless desktop (Xvfb, session bus, icewm's tray, dunst), judged
// by what the desktop received: standard output, windows, notifications and files.
class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the tests, and init and cleanup around each one. The
    // other slots run in the order declared here.
    void initTestCase();
    void init();
    void cleanup();
    void demoMenuPrintsTheTrayPlaceAndOpensTheMenu();
    void warningsArriveAndRedReplacesYellow();
    void clickingTheWarningOpensTheCleanupWindow();
    void autostartEntryIsWrittenOnlyAtTheFirstLaunch();
    void thresholdDialogStoresATypedPair();
    void thresholdDialogRefusesABadPairAndLeavesTheFile();
    void wakeFromSleepRunsACheck();
    void withoutNotificationServiceTheWarningIsAnAlert();
    void withoutTrayHostItKeepsRunningAndWarns();

private:
    // Waits for a visible window of the program larger than its tray icon that is not `other`.
    std::optional<DesktopWindow> waitForBigWindow(const AppUnderTest& app, const QString& other = QString()) const;
    // Types `yellow` and `red` into the fields of the threshold dialog `dialog`, without confirming.
    void typeThresholds(const DesktopWindow& dialog, const QString& yellow, const QString& red) const;
    static QVariantMap yellowPreferences(double freeGB);
    static QVariantMap redPreferences(double freeGB);

    // One desktop shared by the tests that don't build their own, so a test that changes it, such
    // as by stopping the notification service, must restore it before it can return.
    E2eFixture e2e_{kArtifacts};
    // Measured once in initTestCase and used to derive thresholds. Checks on the text of a warning
    // read the free space again instead.
    double freeGB_ = 0;
};

// A failure here makes Qt Test skip all the test functions, so they can rely on a started desktop
// and a measured freeGB_.
void TestEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
    freeGB_ = freeGBOfRoot();
    // Leaves room for a red threshold at half the free space: above 4 GB, that threshold is at
    // least 2 and lies more than 2 GB below the free space.
    QVERIFY(freeGB_ > 4);
}

void TestEndToEnd::init() {
    e2e_.init();
}

void TestEndToEnd::cleanup() {
    e2e_.cleanup();
}

// Returns the first match in listing order. It looks only at the shared desktop, so a test that
// runs the program on another one needs its own loop. Callers must check the optional before using
// it.
std::optional<DesktopWindow> TestEndToEnd::waitForBigWindow(const AppUnderTest& app, const QString& other) const {
    return E2eFixture::waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                if (isBig(window) && window.id != other)
                    return window;
            return std::nullopt;
        },
        kLaunchTimeout);
}

// Relies on a freshly opened dialog with the focus in the yellow field, since the first keys go
// wherever the focus is. Ctrl+A selects the value already there so that typing replaces it, and
// Tab moves on to the red field.
void TestEndToEnd::typeThresholds(const DesktopWindow& dialog, const QString& yellow, const QString& red) const {
    // --sync waits until the window is active; without it the first keys could reach another
    // window.
    e2e_.desktop().runTool(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog.id});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    e2e_.xdotool({QStringLiteral("type"), yellow});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    e2e_.xdotool({QStringLiteral("type"), red});
}

// Thresholds around the machine's real free space, far enough from it that other work on the
// disk cannot move the level.
QVariantMap TestEndToEnd::yellowPreferences(double freeGB) {
    // With 50.3 GB free this gives yellow 1051 and red 25, so the free space lies between the two.
    // didSetupLogin marks the login setup as done, which keeps the launch from writing an
    // autostart entry.
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), std::ceil(freeGB) + 1000.0},
            {QStringLiteral("redGB"), std::floor(freeGB / 2.0)}};
}

QVariantMap TestEndToEnd::redPreferences(double freeGB) {
    // With 50.3 GB free this gives yellow 1051 and red 551: the free space is below both, and red
    // stays below yellow, as a valid pair requires.
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), std::ceil(freeGB) + 1000.0},
            {QStringLiteral("redGB"), std::ceil(freeGB) + 500.0}};
}

void TestEndToEnd::demoMenuPrintsTheTrayPlaceAndOpensTheMenu() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences({{QStringLiteral("demo"), QStringLiteral("menu")}, {QStringLiteral("didSetupLogin"), true}});
    QVERIFY(app.start());
    // Waits for the newline, not just for any output, so that the line is complete when it is
    // parsed below.
    QTRY_VERIFY_WITH_TIMEOUT(app.standardOutput().contains('\n'), kLaunchTimeout);
    const std::optional<DesktopWindow> menu = waitForBigWindow(app);
    QVERIFY2(menu, "the menu did not open");
    e2e_.shoot(QStringLiteral("menu-open"));

    const QByteArray out = app.standardOutput();
    // Anchored at both ends, so other output before or after the line fails the test. The optional
    // minus sign allows for negative screen coordinates.
    static const QRegularExpression line(QStringLiteral(R"(^STATUS (-?\d+) (-?\d+)\n$)"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(out));
    QVERIFY2(match.hasMatch(), out.constData());
    const int minX = match.captured(1).toInt();
    const int maxX = match.captured(2).toInt();
    QVERIFY(minX < maxX);

    // The numbers are the tray icon's place as the desktop has it.
    bool trayFound = false;
    // The second number is x plus width, one past the last pixel: an icon at 1000 that is 22 wide
    // must have printed 1000 and 1022.
    for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
        if (!isBig(window) && window.frame.x() == minX && window.frame.x() + window.frame.width() == maxX)
            trayFound = true;
    QVERIFY(trayFound);
    // Fifteen rows do not fit in less.
    QVERIFY(menu->frame.height() > 200);
    QVERIFY(QFileInfo::exists(kArtifacts + QStringLiteral("/menu-open.png")));
    QVERIFY(app.running());
}

void TestEndToEnd::warningsArriveAndRedReplacesYellow() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    const QVariantMap yellow = yellowPreferences(freeGB_);
    app.writePreferences(yellow);
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 1, kLaunchTimeout);
    e2e_.shoot(QStringLiteral("warning-yellow"));

    const NotifyCall first = e2e_.notifyCallsSinceInit().at(0);
    QCOMPARE(first.appName, QStringLiteral("Halvory"));
    QCOMPARE(first.summary, QStringLiteral("🟡 SSD-Speicher wird knapp"));
    static const QRegularExpression yellowBody(QStringLiteral(R"(^Noch (.+) frei \(unter (.+)\)\.$)"));
    QRegularExpressionMatch match = yellowBody.match(first.body);
    QVERIFY2(match.hasMatch(), qPrintable(first.body));
    // The threshold is formatted by the same formatGB the test links in, so the comparison is
    // exact. The free space gets a tolerance, because it is rounded for display and can change
    // between the two readings.
    QCOMPARE(match.captured(2), formatGB(yellow.value(QStringLiteral("yellowGB")).toDouble()));
    QVERIFY2(std::abs(parseShownGB(match.captured(1)) - freeGBOfRoot()) < 1.0, qPrintable(first.body));
    // In the desktop notification protocol urgency 1 is normal and 2 is critical, and a replaces
    // id of 0 asks for a new notification.
    QCOMPARE(first.urgency, 1);
    QCOMPARE(first.replacesId, 0u);
    // Must hold before the id is dereferenced further down, where the red warning has to name it
    // as the one it replaces.
    QVERIFY(first.returnedId);

    // New thresholds, then "Jetzt prüfen" from the menu, chosen as a user would.
    const QVariantMap red = redPreferences(freeGB_);
    // Written while the program runs. The red warning can only come if the check started from the
    // menu reads the file again.
    app.writePreferences(red);
    std::optional<DesktopWindow> tray;
    for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
        if (!isBig(window))
            tray = window;
    QVERIFY(tray);
    // Clicks the middle of the icon, wherever the tray has put it.
    e2e_.xdotool({QStringLiteral("mousemove"), QString::number(tray->frame.center().x()),
                  QString::number(tray->frame.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(waitForBigWindow(app), "a click on the tray icon did not open the menu");
    // The keys go to the open menu, hence the wait before. Down selects the first entry, which has
    // to be the check, and Return triggers it.
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 2, kLaunchTimeout);
    e2e_.shoot(QStringLiteral("warning-red"));

    const NotifyCall second = e2e_.notifyCallsSinceInit().at(1);
    QCOMPARE(second.summary, QStringLiteral("🔴 SSD fast voll!"));
    static const QRegularExpression redBody(
        QStringLiteral(R"(^Nur noch (.+) frei \(unter (.+)\)\. Bitte dringend Speicher freigeben\.$)"));
    match = redBody.match(second.body);
    QVERIFY2(match.hasMatch(), qPrintable(second.body));
    QCOMPARE(match.captured(2), formatGB(red.value(QStringLiteral("redGB")).toDouble()));
    QVERIFY2(std::abs(parseShownGB(match.captured(1)) - freeGBOfRoot()) < 1.0, qPrintable(second.body));
    QCOMPARE(second.urgency, 2);
    QCOMPARE(second.replacesId, *first.returnedId);

    // On screen there was one bubble: the red one took the yellow one's place.
    int withThatId = 0;
    // The history is the notification service's own record, so this shows how the service treated
    // the replacement, beyond what the program asked for.
    for (const QJsonValue& entry : e2e_.desktop().notificationHistory())
        if (entry.toObject().value(QStringLiteral("id")).toInteger() == qint64(*first.returnedId)) {
            ++withThatId;
            QCOMPARE(entry.toObject().value(QStringLiteral("summary")).toString(), second.summary);
        }
    QCOMPARE(withThatId, 1);
    QVERIFY(app.running());
}

void TestEndToEnd::clickingTheWarningOpensTheCleanupWindow() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences(redPreferences(freeGB_));
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 1, kLaunchTimeout);
    QCOMPARE(e2e_.notifyCallsSinceInit().at(0).summary, QStringLiteral("🔴 SSD fast voll!"));
    // Retried, because the bubble may not be ready for its action the moment the call has been
    // recorded.
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.desktop().invokeDefaultAction(), 10000);
    // This search goes by title over the whole desktop. The loop below then confirms that the
    // window belongs to the program's process.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowsNamed(e2e_.desktop(), QStringLiteral("^Speicher freigeben$")).isEmpty(),
                             kLaunchTimeout);
    bool ours = false;
    for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
        ours = ours || window.name == QStringLiteral("Speicher freigeben");
    QVERIFY(ours);
    e2e_.shoot(QStringLiteral("cleanup-window"));
}

void TestEndToEnd::autostartEntryIsWrittenOnlyAtTheFirstLaunch() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    // The missing preferences file is what makes this a first launch.
    QVERIFY(!QFile::exists(app.preferencesPath()));
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app.autostartPath()), kLaunchTimeout);
    // Waits for the flag as well as the entry: stopping before it is stored would make the next
    // launch count as a first one again.
    QTRY_COMPARE_WITH_TIMEOUT(app.preference(QStringLiteral("didSetupLogin")).toBool(), true, kLaunchTimeout);
    QFile entry(app.autostartPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The newlines on both sides demand a whole line, with the program's path in double quotes and
    // no arguments after it.
    QVERIFY2(text.contains("\nExec=\"" + QFile::encodeName(kProgram) + "\"\n"), text.constData());
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is optional: where it isn't installed, only the Exec line is checked.
    if (!validator.isEmpty()) {
        bool ok = false;
        const QByteArray complaints = e2e_.desktop().runTool(validator, {app.autostartPath()}, &ok);
        QVERIFY2(ok && complaints.trimmed().isEmpty(), complaints.constData());
    }
    app.stop();

    // With the entry gone, a second launch that wrote it again would be noticed.
    QVERIFY(QFile::remove(app.autostartPath()));
    {
        // The block ends the QSettings object, whose destructor writes the file, before the
        // program starts. Setting a single key keeps the stored didSetupLogin.
        QSettings file(app.preferencesPath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("demo"), QStringLiteral("menu")); // tells when launching is done
    }
    QVERIFY(app.start());
    // Checking for a missing file means something only once the launch has got past the point
    // where it would write one; the STATUS line marks that.
    QTRY_VERIFY_WITH_TIMEOUT(app.standardOutput().startsWith("STATUS "), kLaunchTimeout);
    QVERIFY(!QFile::exists(app.autostartPath()));
    QVERIFY(!QFileInfo::exists(QFileInfo(app.autostartPath()).path() + QStringLiteral("/halvory.desktop")));
}

void TestEndToEnd::thresholdDialogStoresATypedPair() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences(
        {{QStringLiteral("demo"), QStringLiteral("thresholds")}, {QStringLiteral("didSetupLogin"), true}});
    QVERIFY(app.start());
    const std::optional<DesktopWindow> dialog = waitForBigWindow(app);
    QVERIFY2(dialog, "the threshold dialog did not open");
    e2e_.shoot(QStringLiteral("threshold-dialog"));
    // The decimal comma is deliberate: 30,5 as typed must be stored as the number 30.5.
    typeThresholds(*dialog, QStringLiteral("90"), QStringLiteral("30,5"));
    e2e_.shoot(QStringLiteral("threshold-dialog-typed"));
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(app.preference(QStringLiteral("redGB")).toDouble(), 30.5, kLaunchTimeout);
    QCOMPARE(app.preference(QStringLiteral("yellowGB")).toDouble(), 90.0);
    QVERIFY(app.running());
}

void TestEndToEnd::thresholdDialogRefusesABadPairAndLeavesTheFile() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences({{QStringLiteral("demo"), QStringLiteral("thresholds")},
                          {QStringLiteral("didSetupLogin"), true},
                          {QStringLiteral("yellowGB"), 70.0},
                          {QStringLiteral("redGB"), 40.0}});
    // Compares raw bytes, so added keys or reordered lines would show as well as changed
    // thresholds.
    const auto fileBytes = [&app] {
        QFile file(app.preferencesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    QVERIFY(app.start());
    const std::optional<DesktopWindow> dialog = waitForBigWindow(app);
    QVERIFY2(dialog, "the threshold dialog did not open");
    // Red 50 above yellow 40 is the refused order. Both differ from the stored 70 and 40, so
    // storing either would change the file.
    typeThresholds(*dialog, QStringLiteral("40"), QStringLiteral("50"));
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // The dialog is still open behind the alert, so its id is excluded to keep it from being found
    // again.
    const std::optional<DesktopWindow> refusal = waitForBigWindow(app, dialog->id);
    QVERIFY2(refusal, "no error alert");
    e2e_.shoot(QStringLiteral("threshold-refused"));
    QCOMPARE(fileBytes(), before);
    e2e_.desktop().runTool(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), refusal->id});
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // Confirming the alert must leave no large window at all, so the threshold dialog has to be
    // gone too. The file is then compared once more, in case closing had stored something.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                if (isBig(window))
                    return false;
            return true;
        }(),
        kLaunchTimeout);
    QCOMPARE(fileBytes(), before);
    QVERIFY(app.running());
}

// The order of declaration matters: locals are destroyed in reverse, so the program ends first,
// then the helper, then the bus, and the directory with its socket last.
void TestEndToEnd::wakeFromSleepRunsACheck() {
    // A private bus plays the system bus, with a helper owning logind's name on it.
    QTemporaryDir busDir;
    const QString config = busDir.filePath(QStringLiteral("system.conf"));
    QVERIFY(HeadlessDesktop::writeBusConfig(config, QStringLiteral("system"),
                                            QStringLiteral("unix:path=") +
                                                busDir.filePath(QStringLiteral("system_bus_socket"))));
    PrivateBus bus;
    QVERIFY(bus.start(config));
    const QString address = bus.address();

    ProcessGuard logind;
    logind.process.start(kFakeLogind, {address});
    QVERIFY(logind.process.waitForStarted());
    // waitForStarted only tells that the process exists. The helper's own line is awaited so that
    // the program doesn't start before the helper is ready.
    QTRY_VERIFY_WITH_TIMEOUT(logind.process.canReadLine(), 10000);
    QCOMPARE(logind.process.readLine(), QByteArray("ready\n"));

    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences(yellowPreferences(freeGB_));
    // libdbus and QtDBus take the system bus address from this variable, so the program connects
    // to the private bus and the machine's real one stays out of the test.
    QVERIFY(app.start({QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + address}));
    // The launch check warns after the wake observation is in place.
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 1, kLaunchTimeout);

    // Changed before the wake signal, so the check it triggers finds a new level. A red second
    // warning proves that this check ran and read the new thresholds.
    app.writePreferences(redPreferences(freeGB_));
    logind.process.write("wake\n");
    QTRY_VERIFY_WITH_TIMEOUT(logind.process.canReadLine(), 10000);
    QCOMPARE(logind.process.readLine(), QByteArray("sent\n"));
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 2, kLaunchTimeout);
    QCOMPARE(e2e_.notifyCallsSinceInit().at(1).summary, QStringLiteral("🔴 SSD fast voll!"));
    QVERIFY(app.running());
    app.stop();
    // Gives the helper end of file on its input. The guard still ends the process if that is not
    // enough.
    logind.process.closeWriteChannel();
}

void TestEndToEnd::withoutNotificationServiceTheWarningIsAnAlert() {
    e2e_.desktop().stopNotifications();
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences(yellowPreferences(freeGB_));
    QVERIFY(app.start());
    const std::optional<DesktopWindow> alert = waitForBigWindow(app);
    QString error;
    // Restarted before the first check that can return from the test, so a failure here doesn't
    // leave later tests without notifications. The result is verified at the end.
    const bool restarted = e2e_.desktop().startNotifications(&error);
    QVERIFY2(alert, "no fallback alert");
    e2e_.shoot(QStringLiteral("warning-alert"));
    QCOMPARE(alert->name, QStringLiteral("Halvory"));
    // Read after the restart, so it also covers a warning sent late to the service that came back.
    QCOMPARE(e2e_.notifyCallsSinceInit().size(), 0);
    QVERIFY(app.running());
    QVERIFY2(restarted, qPrintable(error));
}

void TestEndToEnd::withoutTrayHostItKeepsRunningAndWarns() {
    HeadlessDesktop::Options options;
    options.trayHost = false;
    // A separate desktop, so the shared one keeps its tray. It is declared before the program's
    // object and therefore outlives it.
    HeadlessDesktop bare(options);
    QString error;
    QVERIFY2(bare.start(&error), qPrintable(error));
    AppUnderTest app(bare, kProgram);
    QVariantMap preferences = yellowPreferences(freeGB_);
    preferences.insert(QStringLiteral("demo"), QStringLiteral("menu"));
    app.writePreferences(preferences);
    QVERIFY(app.start());
    // The fixture's recorded calls belong to the shared desktop, so the warning is looked up by
    // its summary in this desktop's own history.
    const auto warned = [&bare] {
        for (const QJsonValue& entry : bare.notificationHistory())
            if (entry.toObject().value(QStringLiteral("summary")).toString() ==
                QStringLiteral("🟡 SSD-Speicher wird knapp"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(warned(), kLaunchTimeout);
    // The demonstration still opens the menu, but with no place for the icon it prints nothing.
    std::optional<DesktopWindow> menu;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const DesktopWindow& window : visibleWindowsOf(bare, app.pid()))
                if (isBig(window))
                    return true;
            return false;
        }(),
        kLaunchTimeout);
    QVERIFY(app.running());
    // Compared only after the warning and the menu have appeared, so the silence isn't just that
    // of a program still starting.
    QCOMPARE(app.standardOutput(), QByteArray());
    app.stop();
}

// Supplies main() and runs the slots. Because the Q_OBJECT class is defined in a .cpp file, its
// generated .moc has to be included after it.
QTEST_MAIN(TestEndToEnd)
#include "tst_e2e_app.moc"
