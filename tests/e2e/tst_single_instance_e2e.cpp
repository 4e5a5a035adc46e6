// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "HeadlessDesktop.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kStartupListener = QStringLiteral(STARTUP_LISTENER_PROGRAM);
const int kLaunchTimeout = 30000;

bool isBig(const DesktopWindow& window) {
    return window.frame.width() > 100 && window.frame.height() > 60;
}

// The same home for a later launch, as a second start by the same user has.
QStringList sameHomeAs(const AppUnderTest& app) {
    return {QStringLiteral("HOME=") + app.home(), QStringLiteral("XDG_CONFIG_HOME=") + app.configHome(),
            QStringLiteral("XDG_STATE_HOME=") + app.stateHome()};
}

} // namespace

// Two real launches of the program in one session of the headless desktop: the second finds the
// first, asks it to show itself and ends with 0, and the desktop gets one tray icon and one
// warning. Judged by what the desktop has: windows, Notify calls, exit statuses.
class TestSingleInstanceEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { e2e_.init(); }
    void cleanup() { e2e_.cleanup(); }
    void twoLaunchesAtOnceGiveOneIconAndOneWarning();
    void aLaterLaunchOpensTheMenuAtTheIcon();
    void withoutASessionBusTheLockKeepsOneInstance();
    void aLaunchOnTheBusAndOneWithoutMakeOneInstance_data();
    void aLaunchOnTheBusAndOneWithoutMakeOneInstance();
    void aSymlinkedRuntimeFolderKeepsTheLock();
    void bothLaunchesEndTheLaunchersFeedback();
    void copiesOnTwoBusesWithoutARuntimeFolderMakeOneInstance();

private:
    // The program's small visible windows on the desktop: its tray icons.
    QList<DesktopWindow> trayIcons() const;
    std::optional<DesktopWindow> waitForMenu(const AppUnderTest& app) const;
    QVariantMap warningPreferences() const;

    E2eFixture e2e_{kArtifacts};
    double freeGB_ = 0;
};

void TestSingleInstanceEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
    freeGB_ = freeGBOfRoot();
    QVERIFY(freeGB_ > 4);
}

QList<DesktopWindow> TestSingleInstanceEndToEnd::trayIcons() const {
    QList<DesktopWindow> icons;
    const QByteArray ids =
        e2e_.desktop().runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--classname"), QStringLiteral("^halvory$")});
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const QByteArray shell =
            e2e_.desktop().runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                               QStringLiteral("--shell"), QString::fromLatin1(id)});
        QMap<QByteArray, int> values;
        for (const QByteArray& line : shell.split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1).toInt());
        DesktopWindow window{
            QString::fromLatin1(id.trimmed()), QString(),
            QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"))};
        if (!window.frame.isEmpty() && !isBig(window))
            icons += window;
    }
    return icons;
}

std::optional<DesktopWindow> TestSingleInstanceEndToEnd::waitForMenu(const AppUnderTest& app) const {
    return E2eFixture::waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                if (isBig(window))
                    return window;
            return std::nullopt;
        },
        kLaunchTimeout);
}

// A yellow warning at the first check, whatever the machine's free space.
QVariantMap TestSingleInstanceEndToEnd::warningPreferences() const {
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), std::ceil(freeGB_) + 1000.0},
            {QStringLiteral("redGB"), std::floor(freeGB_ / 2.0)}};
}

void TestSingleInstanceEndToEnd::twoLaunchesAtOnceGiveOneIconAndOneWarning() {
    AppUnderTest first(e2e_.desktop(), kProgram);
    AppUnderTest second(e2e_.desktop(), kProgram);
    first.writePreferences(warningPreferences());
    QVERIFY(first.start());
    QVERIFY(second.start(sameHomeAs(first)));

    QTRY_VERIFY_WITH_TIMEOUT(!first.running() || !second.running(), kLaunchTimeout);
    AppUnderTest& running = first.running() ? first : second;
    AppUnderTest& ended = first.running() ? second : first;
    QCOMPARE(ended.exitCode(), 0);
    QVERIFY(ended.standardError().isEmpty());
    QVERIFY(running.running());

    // The running one was asked to show itself: its menu opens, once its icon has a place.
    const std::optional<DesktopWindow> menu = waitForMenu(running);
    QVERIFY2(menu, "the running instance did not open its menu");
    QTRY_VERIFY_WITH_TIMEOUT(!e2e_.notifyCallsSinceInit().isEmpty(), kLaunchTimeout);
    e2e_.shoot(QStringLiteral("two-launches-at-once"));
    QCOMPARE(trayIcons().size(), 1);
    // The ended launch sent nothing before it went, and the running one warns once.
    QCOMPARE(e2e_.notifyCallsSinceInit().size(), 1);
    QCOMPARE(e2e_.notifyCallsSinceInit().first().summary, QStringLiteral("🟡 SSD-Speicher wird knapp"));
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(running.running());
}

void TestSingleInstanceEndToEnd::aLaterLaunchOpensTheMenuAtTheIcon() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences(warningPreferences());
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(!e2e_.notifyCallsSinceInit().isEmpty(), kLaunchTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, kLaunchTimeout);
    const DesktopWindow icon = trayIcons().first();
    QVERIFY(visibleWindowsOf(e2e_.desktop(), app.pid()).size() == 1); // no menu open yet

    for (int launch = 0; launch < 2; ++launch) {
        AppUnderTest later(e2e_.desktop(), kProgram);
        QVERIFY(later.start(sameHomeAs(app)));
        QTRY_VERIFY_WITH_TIMEOUT(!later.running(), kLaunchTimeout);
        QCOMPARE(later.exitCode(), 0);

        const std::optional<DesktopWindow> menu = waitForMenu(app);
        QVERIFY2(menu, "the running instance did not open its menu");
        if (launch == 0)
            e2e_.shoot(QStringLiteral("later-launch-menu"));
        // Opened at the icon: one of its corners lies on the icon.
        QVERIFY2(
            menu->frame.adjusted(-icon.frame.width(), -icon.frame.height(), icon.frame.width(), icon.frame.height())
                .contains(icon.frame.center()),
            qPrintable(QStringLiteral("menu at %1,%2, icon at %3,%4")
                           .arg(menu->frame.x())
                           .arg(menu->frame.y())
                           .arg(icon.frame.x())
                           .arg(icon.frame.y())));
        e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsOf(e2e_.desktop(), app.pid()).size(), 1, kLaunchTimeout);
    }
    QCOMPARE(trayIcons().size(), 1);
    QCOMPARE(e2e_.notifyCallsSinceInit().size(), 1);
    QVERIFY(app.running());
}

void TestSingleInstanceEndToEnd::withoutASessionBusTheLockKeepsOneInstance() {
    // No warning: without a bus it would be a modal alert, which is not what this is about.
    const QVariantMap quiet{
        {QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 2.0}, {QStringLiteral("redGB"), 1.0}};
    AppUnderTest first(e2e_.desktop(), kProgram);
    first.writePreferences(quiet);
    const QStringList noBus{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + first.home() +
                            QStringLiteral("/no-session-bus")};
    QVERIFY(first.start(noBus));
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, kLaunchTimeout);

    AppUnderTest second(e2e_.desktop(), kProgram);
    QVERIFY(second.start(noBus + sameHomeAs(first)));
    QTRY_VERIFY_WITH_TIMEOUT(!second.running(), kLaunchTimeout);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(trayIcons().size(), 1);

    // A crash leaves the lock file behind; the next start is not kept out by it.
    ::kill(static_cast<pid_t>(first.pid()), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!first.running(), kLaunchTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 0, kLaunchTimeout);
    AppUnderTest third(e2e_.desktop(), kProgram);
    QVERIFY(third.start(noBus + sameHomeAs(first)));
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, kLaunchTimeout);
    QVERIFY(third.running());
    QVERIFY(e2e_.notifyCallsSinceInit().isEmpty());
}

void TestSingleInstanceEndToEnd::aLaunchOnTheBusAndOneWithoutMakeOneInstance_data() {
    QTest::addColumn<bool>("firstOnBus");
    QTest::newRow("on the bus first, then one without a bus") << true;
    QTest::newRow("without a bus first, then one on the bus") << false;
}

// The running one holds the lock whether it is on the bus or not, so a launch of the other kind
// is kept out by it.
void TestSingleInstanceEndToEnd::aLaunchOnTheBusAndOneWithoutMakeOneInstance() {
    QFETCH(bool, firstOnBus);
    const QVariantMap quiet{
        {QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 2.0}, {QStringLiteral("redGB"), 1.0}};
    AppUnderTest first(e2e_.desktop(), kProgram);
    first.writePreferences(quiet);
    const QStringList noBus{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + first.home() +
                            QStringLiteral("/no-session-bus")};
    QVERIFY(first.start(firstOnBus ? QStringList() : noBus));
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, kLaunchTimeout);

    AppUnderTest second(e2e_.desktop(), kProgram);
    QVERIFY(second.start((firstOnBus ? noBus : QStringList()) + sameHomeAs(first)));
    QTRY_VERIFY_WITH_TIMEOUT(!second.running(), kLaunchTimeout);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(trayIcons().size(), 1);
    QVERIFY(first.running());
}

// A runtime folder moved elsewhere and linked in (a folder of the user's own, mode 0700): without
// a bus, its lock alone keeps a second launch out.
void TestSingleInstanceEndToEnd::aSymlinkedRuntimeFolderKeepsTheLock() {
    const QVariantMap quiet{
        {QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 2.0}, {QStringLiteral("redGB"), 1.0}};
    AppUnderTest first(e2e_.desktop(), kProgram);
    first.writePreferences(quiet);
    const QString runtime = first.home() + QStringLiteral("/runtime");
    const QString link = first.home() + QStringLiteral("/runtime-link");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(runtime, link));
    const QStringList environment{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + first.home() +
                                      QStringLiteral("/no-session-bus"),
                                  QStringLiteral("XDG_RUNTIME_DIR=") + link};
    QVERIFY(first.start(environment));
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, kLaunchTimeout);

    AppUnderTest second(e2e_.desktop(), kProgram);
    QVERIFY(second.start(environment + sameHomeAs(first)));
    QTRY_VERIFY_WITH_TIMEOUT(!second.running(), kLaunchTimeout);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(trayIcons().size(), 1);
    QVERIFY(first.running());
}

// A launcher that asks for startup notification (as the launcher file does, so that GNOME makes a
// startup id that can give the focus on Wayland) shows its feedback until the launch says it is
// complete. Neither launch maps a window with its id: each ends the feedback itself.
void TestSingleInstanceEndToEnd::bothLaunchesEndTheLaunchersFeedback() {
    const QString messages = e2e_.desktop().workDir() + QStringLiteral("/startup-messages.txt");
    QVERIFY(e2e_.desktop().spawn(kStartupListener, {}, messages) > 0);
    const auto received = [&messages] {
        QFile file(messages);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(received().contains(QStringLiteral("ready")), kLaunchTimeout);
    const QVariantMap quiet{
        {QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 2.0}, {QStringLiteral("redGB"), 1.0}};
    AppUnderTest first(e2e_.desktop(), kProgram);
    first.writePreferences(quiet);
    QVERIFY(first.start({QStringLiteral("DESKTOP_STARTUP_ID=launcher-first_TIME1234")}));
    QTRY_VERIFY2_WITH_TIMEOUT(received().contains(QStringLiteral("remove: ID=\"launcher-first_TIME1234\"")),
                              qPrintable(received()), kLaunchTimeout);

    AppUnderTest second(e2e_.desktop(), kProgram);
    QVERIFY(second.start(sameHomeAs(first) +
                         QStringList{QStringLiteral("DESKTOP_STARTUP_ID=launcher \"second\"_TIME5678")}));
    QTRY_VERIFY_WITH_TIMEOUT(!second.running(), kLaunchTimeout);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(received().contains(QStringLiteral("remove: ID=\"launcher \\\"second\\\"_TIME5678\"")),
                              qPrintable(received()), kLaunchTimeout);
    QVERIFY(first.running());
    // The running one opened its menu for the later launch.
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

// Two copies for one user, each on a private bus of its own and with no runtime folder (a second
// login, a nested session): the lock in the state folder keeps the second out, so the two never
// write the same history at once.
void TestSingleInstanceEndToEnd::copiesOnTwoBusesWithoutARuntimeFolderMakeOneInstance() {
    QTemporaryDir busFolder;
    const QString config = busFolder.filePath(QStringLiteral("bus.conf"));
    QVERIFY(HeadlessDesktop::writeBusConfig(config, QStringLiteral("session"),
                                            QStringLiteral("unix:dir=") + busFolder.path()));
    PrivateBus bus;
    QVERIFY2(bus.start(config), "the second bus did not start");

    const QVariantMap quiet{
        {QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 2.0}, {QStringLiteral("redGB"), 1.0}};
    AppUnderTest first(e2e_.desktop(), kProgram);
    first.writePreferences(quiet);
    const QStringList noRuntimeFolder{QStringLiteral("XDG_RUNTIME_DIR=")};
    QVERIFY(first.start(noRuntimeFolder));
    QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, kLaunchTimeout);

    AppUnderTest second(e2e_.desktop(), kProgram);
    QVERIFY(second.start(noRuntimeFolder + sameHomeAs(first) +
                         QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    QTRY_VERIFY_WITH_TIMEOUT(!second.running(), kLaunchTimeout);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(trayIcons().size(), 1);
    QVERIFY(first.running());
}

QTEST_MAIN(TestSingleInstanceEndToEnd)
#include "tst_single_instance_e2e.moc"
