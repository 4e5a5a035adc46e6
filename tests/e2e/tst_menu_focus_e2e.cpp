// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtSpiWatch.h"
#include "E2eSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kCleanupItem = QStringLiteral("Speicher freigeben …");
const QString kWindowName = QStringLiteral("^Speicher freigeben$");
const int kTimeout = 30000;

// The X server's time now, as a client learns it: from the event of a property change.
unsigned long serverTime(const QString& display) {
    Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return 0;
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(x, window, PropertyChangeMask);
    const unsigned char value = 0;
    XChangeProperty(x, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, &value, 0);
    XEvent event{};
    XWindowEvent(x, window, PropertyChangeMask, &event);
    const unsigned long time = event.xproperty.time;
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    return time;
}

} // namespace

// A window that another program may open through the tray's exported menu: on X11 it takes the
// keyboard focus only with the time of a click the host saw after the user's last change of focus.
// The user types in a terminal-like window (xev, which prints every key it gets); another program
// sends the menu's "clicked" for "Speicher freigeben …" over the bus, as any local program can.
// xfce4-panel hosts the item; no window manager runs, so the X server's own rule holds.
class TestMenuFocusEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aClickFromTheBusTakesTheFocusOnlyWithAFreshUserTime_data();
    void aClickFromTheBusTakesTheFocusOnlyWithAFreshUserTime();

private:
    QString focusedWindow() const;
    QJsonObject windowTexts() const;

    E2eFixture e2e_{kArtifacts, xfceDesktop()};
    QTemporaryDir outside_;
    std::unique_ptr<CleanupWindowWatch> watch_; // the window as a screen reader reads it

    static HeadlessDesktop::Options xfceDesktop() {
        HeadlessDesktop::Options options;
        options.panel = HeadlessDesktop::Panel::xfce;
        return options;
    }
};

void TestMenuFocusEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QVERIFY(outside_.isValid());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
    QVERIFY2(startAccessibilityBus(e2e_.desktop(), &error), qPrintable(error));
}

void TestMenuFocusEndToEnd::init() {
    e2e_.init();
}

void TestMenuFocusEndToEnd::cleanup() {
    if (watch_ && QTest::currentTestFailed())
        qInfo().noquote() << "the AT-SPI reader said:" << QString::fromUtf8(watch_->output());
    watch_.reset();
    e2e_.cleanup();
}

QString TestMenuFocusEndToEnd::focusedWindow() const {
    return QString::fromUtf8(e2e_.desktop().runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}))
        .trimmed();
}

QJsonObject TestMenuFocusEndToEnd::windowTexts() const {
    return watch_ ? watch_->texts() : QJsonObject();
}

void TestMenuFocusEndToEnd::aClickFromTheBusTakesTheFocusOnlyWithAFreshUserTime_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("focused");
    QTest::newRow("no time: no user acted") << QStringLiteral("none") << false;
    QTest::newRow("a time before the user moved to the terminal") << QStringLiteral("stale") << false;
    QTest::newRow("the time of a click after that") << QStringLiteral("fresh") << true;
}

void TestMenuFocusEndToEnd::aClickFromTheBusTakesTheFocusOnlyWithAFreshUserTime() {
    QFETCH(QString, time);
    QFETCH(bool, focused);
    AppUnderTest app(e2e_.desktop(), kProgram);
    const QString cached = app.home() + QStringLiteral("/.cache/browser/entry");
    QVERIFY(QDir().mkpath(QFileInfo(cached).path()));
    QFile cache(cached);
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write(QByteArray(64 * 1024, 'c'));
    cache.close();
    app.writePreferences(
        {{QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 1.0}, {QStringLiteral("redGB"), 0.5}});
    QVERIFY(app.start(accessibilityOn()));
    watch_ = std::make_unique<CleanupWindowWatch>(e2e_.desktop(), app.pid());
    QString row;
    QTRY_VERIFY_WITH_TIMEOUT(!(row = e2e_.exportedItemId(kCleanupItem)).isEmpty(), kTimeout);
    const auto [service, path] = e2e_.exportedMenuAddress();

    // The user's terminal, with the keyboard focus.
    const unsigned long beforeTheTerminal = serverTime(e2e_.desktop().display());
    QVERIFY(beforeTheTerminal != 0);
    QProcess terminal;
    terminal.setProcessEnvironment(e2e_.desktop().environment());
    terminal.setStandardOutputFile(outside_.filePath(QStringLiteral("terminal-%1.log").arg(time)));
    terminal.start(QStringLiteral("xev"), {QStringLiteral("-event"), QStringLiteral("keyboard")});
    QVERIFY(terminal.waitForStarted());
    const std::optional<DesktopWindow> typing = e2e_.waitForWindowNamed(QStringLiteral("^Event Tester$"), kTimeout);
    QVERIFY(typing);
    e2e_.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), typing->id});
    QTRY_COMPARE(focusedWindow(), typing->id);
    const unsigned long afterTheTerminal = serverTime(e2e_.desktop().display());

    // Another program chooses "Speicher freigeben …" in the exported menu.
    const unsigned long sent = time == QLatin1String("none")    ? 0
                               : time == QLatin1String("stale") ? beforeTheTerminal
                                                                : afterTheTerminal;
    bool ok = false;
    e2e_.desktop().runTool(QStringLiteral("dbus-send"),
                           {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                            QStringLiteral("--dest=") + service, path, QStringLiteral("com.canonical.dbusmenu.Event"),
                            QStringLiteral("int32:") + row, QStringLiteral("string:clicked"),
                            QStringLiteral("variant:int32:0"), QStringLiteral("uint32:%1").arg(sent)},
                           &ok);
    QVERIFY(ok);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(kWindowName, kTimeout);
    QVERIFY2(window, "the cleanup window did not open");
    QTRY_VERIFY_WITH_TIMEOUT(allMeasured(windowTexts()), kTimeout);
    QTest::qWait(1500); // longer than a key waits for the focus to settle
    e2e_.shoot(QStringLiteral("menu-focus-") + time, window);
    QCOMPARE(focusedWindow(), focused ? window->id : typing->id);

    // The user's next Return.
    e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    if (focused) {
        QTRY_COMPARE_WITH_TIMEOUT(windowTexts().value(QStringLiteral("runsStarted")).toInt(), 1, kTimeout);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile log(outside_.filePath(QStringLiteral("terminal-%1.log").arg(time)));
                return log.open(QIODevice::ReadOnly) && log.readAll().contains("Return");
            }(),
            kTimeout);
        QTest::qWait(1000);
        QCOMPARE(windowTexts().value(QStringLiteral("runsStarted")).toInt(), 0);
        QVERIFY(QFileInfo::exists(cached));
    }
    QVERIFY(app.running());
    endProcess(terminal);
}

QTEST_MAIN(TestMenuFocusEndToEnd)
#include "tst_menu_focus_e2e.moc"
