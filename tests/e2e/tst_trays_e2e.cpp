// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "TrayLegibility.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

// The real program in the trays people use: icewm's light XEmbed tray, xfce4-panel's dark
// StatusNotifierItem host (with a notification server the bus starts on demand, as XFCE's is),
// and a desktop with no tray at all. Each desktop starts once per test class.

namespace {

// Both macros must expand to plain string literals, because QStringLiteral accepts nothing else.
const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
// Milliseconds. The waits poll and end as soon as their condition holds, so the generous limit
// costs time only when something fails.
const int kTimeout = 30000;
// Serves in two directions: findYellowIcon looks for this exact colour to locate the icon, and
// waitForLegibleIcon takes its absence as the sign that the yellow level has gone.
const QColor kYellowFill(0xff, 0xcc, 0x00);
// Compared with whole notification summaries, so the emoji and the spelling must match the
// program's text exactly.
const QString kYellowTitle = QStringLiteral("🟡 SSD-Speicher wird knapp");
const QString kRedTitle = QStringLiteral("🔴 SSD fast voll!");
const QString kNoTrayTitle = QStringLiteral("Halvory läuft ohne Symbol");

// Tells menus, dialogs and windows from tray icons by size. Both limits have to be exceeded:
// 101x61 is big, 100x300 is not. trayOf uses the negation.
bool isBig(const DesktopWindow& window) {
    return window.frame.width() > 100 && window.frame.height() > 60;
}

// Thresholds far from the machine's real free space, so other work on the disk cannot move the
// level.
QVariantMap okPreferences() {
    // With 100.7 GB free this gives yellow at 50 and red at 25, so the free space lies above both.
    // The three preference sets differ only in these two thresholds.
    const double freeGB = freeGBOfRoot();
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), std::floor(freeGB / 2.0)},
            {QStringLiteral("redGB"), std::floor(freeGB / 4.0)}};
}

QVariantMap yellowPreferences() {
    // With 100.7 GB free, yellow is 1101 and red is 50. The free space falls between them, with a
    // wide margin on either side.
    const double freeGB = freeGBOfRoot();
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), std::ceil(freeGB) + 1000.0},
            {QStringLiteral("redGB"), std::floor(freeGB / 2.0)}};
}

QVariantMap redPreferences() {
    // With 100.7 GB free, yellow is 1101 and red is 601. Both lie above the free space, and red
    // stays below yellow as in the other two sets.
    const double freeGB = freeGBOfRoot();
    return {{QStringLiteral("didSetupLogin"), true},
            {QStringLiteral("yellowGB"), std::ceil(freeGB) + 1000.0},
            {QStringLiteral("redGB"), std::ceil(freeGB) + 500.0}};
}

// Returns the first match in list order, or nullopt. It looks up windows by the program's process
// id, so it cannot be used for a menu that the panel draws in its own process; the tests compare
// pixels for that.
std::optional<DesktopWindow> bigWindowOf(const HeadlessDesktop& desktop, const AppUnderTest& app) {
    for (const DesktopWindow& window : visibleWindowsOf(desktop, app.pid()))
        if (isBig(window))
            return window;
    return std::nullopt;
}

// An exact count lets a test tell one warning from a repeated one, and a zero confirm that none
// was sent.
int countSummary(const QList<NotifyCall>& calls, const QString& summary) {
    int count = 0;
    for (const NotifyCall& call : calls)
        count += call.summary == summary ? 1 : 0;
    return count;
}

// Pixels within `area` that differ between two screenshots, and the box around them.
int changedPixels(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    // Clipping to both images keeps pixel() within range. A null image has an empty rectangle, so
    // a failed screenshot counts as no change and a polling caller simply tries again.
    const QRect within = area.intersected(a.rect()).intersected(b.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return changed;
}

// Each call overwrites the same probe file, which is read into memory before returning, so earlier
// results stay valid. The common RGB32 format makes pixels from two shots directly comparable. A
// failed screenshot gives a null image.
QImage screen(const E2eFixture& e2e) {
    const QString path = e2e.desktop().workDir() + QStringLiteral("/probe.png");
    return e2e.desktop().screenshot(path) ? QImage(path).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Takes screenshots until `box` of one shows a legible icon; returns the last measurement.
TrayLegibility waitForLegibleIcon(const E2eFixture& e2e, const QRect& box, const QString& shotName) {
    TrayLegibility measured;
    QDeadlineTimer deadline(kTimeout);
    // The body runs before the deadline is checked, so there is at least one measurement. After a
    // timeout the last one is returned whether legible or not, which is why callers assert
    // legible() themselves.
    do {
        const QImage shot = screen(e2e);
        measured = measureTrayIcon(shot, box);
        // Legibility alone is not enough: after a change from yellow to ok, the old icon with its
        // yellow fill could still be on screen and be measured in place of the new one.
        if (measured.legible() && boxOfColour(shot, kYellowFill, box).isEmpty())
            break;
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    // This has to come before the crop below, which reads the saved picture back from the
    // artifacts directory.
    e2e.shoot(shotName);
    // Adds some panel around the icon for the enlarged picture, clipped to the 1280x800 screen. A
    // 24x24 box away from the edges becomes 104x40, and 416x160 after scaling. The fast
    // transformation keeps pixel edges hard, so single pixels can be inspected.
    const QRect around = box.adjusted(-40, -8, 40, 8).intersected(QRect(0, 0, 1280, 800));
    QImage(kArtifacts + QLatin1Char('/') + shotName + QStringLiteral(".png"))
        .copy(around)
        .scaled(around.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation)
        .save(kArtifacts + QLatin1Char('/') + shotName + QStringLiteral("-zoom.png"));
    return measured;
}

} // namespace

// What each desktop's test class starts with: its desktop, once; the notifications counted
// afresh for each test, and a screenshot of each that failed.
class TrayCase : public QObject {
    Q_OBJECT
public:
    explicit TrayCase(const HeadlessDesktop::Options& options) : e2e_(kArtifacts, options) {}

private slots:
    // Runs once before the tests of this class, and a failure here skips them. Checking the
    // executable first reports a missing program as such, before a desktop is started.
    void initTestCase() {
        QVERIFY(QFileInfo(kProgram).isExecutable());
        QString error;
        QVERIFY2(e2e_.start(&error), qPrintable(error));
    }
    // QtTest calls init and cleanup around each test function and each data row, so
    // notifyCallsSinceInit starts afresh for every run.
    void init() { e2e_.init(); }
    void cleanup() { e2e_.cleanup(); }

protected:
    E2eFixture e2e_;
};

// icewm's light task bar with its XEmbed tray, and the menu Qt draws itself.
class IcewmTrayTest : public TrayCase {
    Q_OBJECT
public:
    IcewmTrayTest() : TrayCase({}) {}

private slots:
    void theDriveAndValueStandOutFromTheLightTaskBar() {
        AppUnderTest app(e2e_.desktop(), kProgram);
        // Written before start, so that the program's first check already uses these thresholds.
        app.writePreferences(okPreferences());
        QVERIFY(app.start());
        const std::optional<DesktopWindow> tray = trayOf(app);
        // A failed check leaves the test function, so tray is dereferenced below only when it
        // holds a window.
        QVERIFY2(tray, "no tray icon");
        const TrayLegibility measured = waitForLegibleIcon(e2e_, tray->frame, QStringLiteral("icewm-tray-ok"));
        QVERIFY2(measured.legible(), qPrintable(measured.describe()));
        // A light panel: the dark ink is what stands out.
        QVERIFY2(relativeLuminance(measured.panel) > 0.3, qPrintable(measured.describe()));
        qInfo("icewm: %s", qPrintable(measured.describe()));
    }

    // Each row runs the test again with a program of its own. The effect column selects the branch
    // that verifies the result. Keys use xdotool's names, hence "comma" for the character.
    void menuShortcutsActWhileTheMenuIsOpen_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+R checks now") << QStringLiteral("ctrl+r") << QStringLiteral("check");
        QTest::newRow("Ctrl+F opens the cleanup window") << QStringLiteral("ctrl+f") << QStringLiteral("cleanup");
        QTest::newRow("Ctrl+, opens the threshold dialog")
            << QStringLiteral("ctrl+comma") << QStringLiteral("thresholds");
        QTest::newRow("Ctrl+Q quits") << QStringLiteral("ctrl+q") << QStringLiteral("quit");
    }
    // The program starts at the ok level and the thresholds are changed to red while it runs. A
    // red warning therefore shows that a new check took place, and its absence shows that a
    // shortcut did something else.
    void menuShortcutsActWhileTheMenuIsOpen() {
        QFETCH(QString, keys);
        QFETCH(QString, effect);
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences(okPreferences());
        QVERIFY(app.start());
        const std::optional<DesktopWindow> tray = trayOf(app);
        QVERIFY2(tray, "no tray icon");
        // A check now would find red.
        app.writePreferences(redPreferences());
        e2e_.xdotool({QStringLiteral("mousemove"), QString::number(tray->frame.center().x()),
                      QString::number(tray->frame.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        // Assigned inside the polled condition below. Once that succeeds, it keeps the menu's
        // window id, which the later steps need to tell the menu from newly opened windows.
        std::optional<DesktopWindow> menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = bigWindowOf(e2e_.desktop(), app)).has_value(), kTimeout);
        e2e_.shoot(QStringLiteral("icewm-menu"));
        e2e_.xdotool({QStringLiteral("key"), keys});

        // Quitting has to return early, because the checks at the end expect a running program.
        if (effect == QLatin1String("quit")) {
            QTRY_COMPARE_WITH_TIMEOUT(app.exitCode(), 0, kTimeout);
            return;
        }
        if (effect == QLatin1String("check")) {
            QTRY_COMPARE_WITH_TIMEOUT(countSummary(e2e_.notifyCallsSinceInit(), kRedTitle), 1, kTimeout);
        } else {
            const QString title =
                effect == QLatin1String("cleanup") ? QStringLiteral("Speicher freigeben") : QStringLiteral("Halvory");
            std::optional<DesktopWindow> opened;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    // The menu is excluded by id, so a menu window that happens to carry the
                    // expected title is not mistaken for the opened one. The lambda is called on
                    // the spot because the macro needs an expression it can evaluate repeatedly.
                    for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                        if (window.name == title && window.id != menu->id)
                            return true;
                    return false;
                }(),
                kTimeout);
            // Opening a window must not run a check as well; with the red thresholds in place,
            // that would have sent a red warning.
            QCOMPARE(countSummary(e2e_.notifyCallsSinceInit(), kRedTitle), 0);
        }
        // The menu closed when the shortcut acted.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Searches for the menu's own id instead of using bigWindowOf, which would also
                // find the window the shortcut has just opened.
                for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                    if (window.id == menu->id)
                        return false;
                return true;
            }(),
            kTimeout);
        QVERIFY(app.running());
    }

private:
    // An XEmbed icon is a window of the program itself, so it can be found by process id and size.
    // A 24x24 window passes, a 10x10 one is too narrow and a 120x200 one is big.
    std::optional<DesktopWindow> trayOf(const AppUnderTest& app) const {
        return E2eFixture::waitForWindow(
            [&]() -> std::optional<DesktopWindow> {
                for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                    if (!isBig(window) && window.frame.width() >= 16)
                        return window;
                return std::nullopt;
            },
            kTimeout);
    }
};

// xfce4-panel: its dark panel draws our StatusNotifierItem and renders our menu from
// com.canonical.dbusmenu; its notification server is started by the bus at the first Notify.
class XfceTrayTest : public TrayCase {
    Q_OBJECT
public:
    XfceTrayTest() : TrayCase(xfceDesktop()) {}

private slots:
    // In place of the common one, which QtTest finds here first.
    void init() {
        // Closing bubbles would start the server; the first test proves the warning does.
        e2e_.init(serverRunning());
    }

    // Has to stay the first test of the class. QtTest runs slots in declaration order, and the
    // later tests also send warnings, after which the opening assertion could no longer hold.
    void theWarningStartsTheNotificationServer() {
        QVERIFY(!serverRunning());
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences(yellowPreferences());
        QVERIFY(app.start());
        // A recorded call shows only that the program asked; the returned id shows that a server
        // answered. The emptiness test comes first because first() needs a non-empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!e2e_.notifyCallsSinceInit().isEmpty() &&
                                     e2e_.notifyCallsSinceInit().first().returnedId.has_value(),
                                 kTimeout);
        QCOMPARE(e2e_.notifyCallsSinceInit().first().summary, kYellowTitle);
        QVERIFY(serverRunning());
        e2e_.shoot(QStringLiteral("xfce-warning"));
        // Delivered, so no alert stands in for it.
        QVERIFY(!bigWindowOf(e2e_.desktop(), app));
        // The server's own history is the second witness: the warning must have arrived there,
        // beyond the call having been answered.
        bool shown = false;
        for (const QJsonValue& entry : e2e_.desktop().notificationHistory())
            shown = shown || entry.toObject().value(QStringLiteral("summary")).toString() == kYellowTitle;
        QVERIFY(shown);
        QVERIFY(!bigWindowOf(e2e_.desktop(), app));
        // Counts calls of any summary, so an additional notice of another kind fails here too.
        QCOMPARE(e2e_.notifyCallsSinceInit().size(), 1);
    }

    void aRightClickShowsThePanelsRenderingOfEveryRow() {
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences(yellowPreferences());
        QVERIFY(app.start());
        const QRect icon = findYellowIcon();
        QVERIFY2(!icon.isEmpty(), "the yellow icon did not show in the panel");

        // What the panel renders from: the menu Qt exports.
        const QString layout = e2e_.exportedMenuLayout();
        QVERIFY2(layout.contains(QStringLiteral("\"Jetzt prüfen\"")), qPrintable(layout));
        // The four information rows are disabled.
        QVERIFY2(layout.count(QRegularExpression(QStringLiteral("\"enabled\"\\s+variant\\s+boolean false"))) == 4,
                 qPrintable(layout));
        QVERIFY(
            layout.contains(QRegularExpression(QStringLiteral("\"toggle-type\"\\s+variant\\s+string \"checkmark\""))));
        QVERIFY(layout.contains(QRegularExpression(QStringLiteral("\"toggle-state\"\\s+variant\\s+int32 1"))));
        QVERIFY(layout.contains(
            QRegularExpression(QStringLiteral("\"children-display\"\\s+variant\\s+string \"submenu\""))));
        for (const char* row : {"1 Minute", "5 Minuten", "15 Minuten", "30 Minuten", "60 Minuten", "Halvory beenden"})
            QVERIFY2(layout.contains(QLatin1Char('"') + QString::fromUtf8(row) + QLatin1Char('"')), row);
        // Shortcuts in the key names the panel parses: Ctrl+, is Control and comma.
        QVERIFY2(layout.contains(QRegularExpression(QStringLiteral("string \"Control\"\\s+string \"comma\""))),
                 qPrintable(layout));

        const QImage before = screen(e2e_);
        e2e_.xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                      QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")});
        QVERIFY2(waitForPanelMenu(before, icon), "no menu under the icon");
        e2e_.shoot(QStringLiteral("xfce-menu"));
        const QImage open = screen(e2e_);
        const QRect menu = changedBox(before, open, QRect(0, icon.bottom() + 4, 1280, 800));
        QVERIFY2(menu.height() > 200, "the menu does not hold every row");
        // The interval submenu, the fifth row that can be chosen, opens beside the menu (on the
        // left, as the menu touches the right edge of the screen).
        e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")});
        const QRect beside(menu.left() - 125, menu.top(), 120, menu.height());
        QVERIFY2(QTest::qWaitFor([&] { return changedPixels(open, screen(e2e_), beside) > 2000; }, kTimeout),
                 "the interval submenu did not open");
        e2e_.shoot(QStringLiteral("xfce-menu-interval"));
        e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Escape")});
        QVERIFY(app.running());
    }

    void choosingCheckNowFromThePanelsMenuRunsACheck() {
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences(yellowPreferences());
        QVERIFY(app.start());
        const QRect icon = findYellowIcon();
        QVERIFY2(!icon.isEmpty(), "the yellow icon did not show in the panel");
        // The yellow warning must be in before the thresholds change. Otherwise the start-up check
        // might read the red ones and send the red warning by itself, and the menu click would
        // prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(countSummary(e2e_.notifyCallsSinceInit(), kYellowTitle), 1, kTimeout);
        app.writePreferences(redPreferences());
        const QImage before = screen(e2e_);
        e2e_.xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                      QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")});
        QVERIFY2(waitForPanelMenu(before, icon), "no menu under the icon");
        // The first row that can be chosen is "Jetzt prüfen".
        e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(countSummary(e2e_.notifyCallsSinceInit(), kRedTitle), 1, kTimeout);
        QVERIFY(app.running());
    }

    void aLeftClickOpensTheMenuAndTheValueIsLegible() {
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences(yellowPreferences());
        QVERIFY(app.start());
        const QRect icon = findYellowIcon();
        QVERIFY2(!icon.isEmpty(), "the yellow icon did not show in the panel");
        app.writePreferences(okPreferences());
        // The item is a menu: the panel opens its own rendering under the icon, as on a right
        // click, and the program shows no menu of its own.
        const QImage before = screen(e2e_);
        e2e_.xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                      QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY2(waitForPanelMenu(before, icon), "no menu under the icon");
        e2e_.shoot(QStringLiteral("xfce-left-click-menu"));
        QVERIFY(!bigWindowOf(e2e_.desktop(), app));
        // The first row that can be chosen is "Jetzt prüfen".
        e2e_.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});

        // The check found ok: the drive with the value, on the dark panel.
        const TrayLegibility measured = waitForLegibleIcon(e2e_, icon, QStringLiteral("xfce-tray-ok"));
        QVERIFY2(measured.legible(), qPrintable(measured.describe()));
        QVERIFY2(relativeLuminance(measured.panel) < 0.1, qPrintable(measured.describe()));
        qInfo("xfce4-panel: %s", qPrintable(measured.describe()));
        QVERIFY(app.running());
    }

private:
    // Asks the desktop's own bus, not that of the session running the tests. Querying whether the
    // name is registered does not start the service, so the question leaves the answer unchanged.
    bool serverRunning() const {
        const QString name = QStringLiteral("xfce-test-probe");
        bool owned = false;
        {
            // The inner scope destroys this object before disconnectFromBus is called; the
            // connection closes only once no QDBusConnection refers to it any more.
            QDBusConnection bus = QDBusConnection::connectToBus(e2e_.desktop().sessionBusAddress(), name);
            owned = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
        }
        QDBusConnection::disconnectFromBus(name);
        return owned;
    }

    // The panel draws the icon next to its clock; the yellow badge is easy to find.
    QRect findYellowIcon() const {
        QRect found;
        QDeadlineTimer deadline(kTimeout);
        while (found.isEmpty() && !deadline.hasExpired()) {
            // Limited to the top 40 rows, where the panel is, so yellow elsewhere on the screen
            // does not match. After a timeout the rectangle stays empty, and callers check for
            // that.
            found = boxOfColour(screen(e2e_), kYellowFill, QRect(0, 0, 1280, 40));
            if (found.isEmpty())
                QTest::qWait(200);
        }
        return found;
    }

    // A menu opened under the icon: the desktop below the panel is no longer bare there.
    bool waitForPanelMenu(const QImage& before, const QRect& icon) const {
        // An area of 400x120 pixels centred under the icon, of which more than 2000 of 48000 must
        // change. For an icon centred at x 1200 it runs from 1000 to 1399, and changedPixels cuts
        // it off at the screen edge.
        const QRect below(icon.center().x() - 200, icon.bottom() + 12, 400, 120);
        return QTest::qWaitFor([&] { return changedPixels(before, screen(e2e_), below) > 2000; }, kTimeout);
    }

    static HeadlessDesktop::Options xfceDesktop() {
        HeadlessDesktop::Options options;
        options.panel = HeadlessDesktop::Panel::xfce;
        options.notifications = false;
        options.notificationsOnDemand = true;
        return options;
    }
};

// A desktop with a notification server but no tray at all (GNOME without its extension).
class NoTrayTest : public TrayCase {
    Q_OBJECT
public:
    NoTrayTest() : TrayCase(bareDesktop()) {}

private slots:

    // Without a tray there is no icon to look at, so the test follows the notifications: the
    // warning, then the notice about the missing icon, then a click on the warning.
    void itSaysSoOnceAndKeepsWarning() {
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences(redPreferences());
        QVERIFY(app.start());
        // Waiting for the warning before the notice also confirms that it does not depend on a
        // tray being found.
        QTRY_COMPARE_WITH_TIMEOUT(countSummary(e2e_.notifyCallsSinceInit(), kRedTitle), 1, kTimeout);
        // The panel gets some time to come up first.
        QTRY_COMPARE_WITH_TIMEOUT(countSummary(e2e_.notifyCallsSinceInit(), kNoTrayTitle), 1, 2 * kTimeout);
        e2e_.shoot(QStringLiteral("no-tray-notice"));
        for (const NotifyCall& call : e2e_.notifyCallsSinceInit())
            if (call.summary == kNoTrayTitle) {
                // The notice has to say that warnings continue and name the cleanup window, as
                // there is no icon to lead the user there.
                QVERIFY2(call.body.contains(QStringLiteral("warnt trotzdem")), qPrintable(call.body));
                QVERIFY2(call.body.contains(QStringLiteral("Speicher freigeben")), qPrintable(call.body));
            }
        // The red warning, listed first, opens the cleanup window when clicked.
        QVERIFY(e2e_.desktop().invokeDefaultAction());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const DesktopWindow& window : visibleWindowsOf(e2e_.desktop(), app.pid()))
                    if (window.name == QStringLiteral("Speicher freigeben"))
                        return true;
                return false;
            }(),
            kTimeout);
        // The earlier wait ended at the first notice. Counting again after the click and the
        // opened window catches a second one sent in the meantime.
        QCOMPARE(countSummary(e2e_.notifyCallsSinceInit(), kNoTrayTitle), 1);
        QVERIFY(app.running());
    }

private:
    // Only the tray is switched off. The other options keep their defaults, and the test relies on
    // those providing a notification server.
    static HeadlessDesktop::Options bareDesktop() {
        HeadlessDesktop::Options options;
        options.trayHost = false;
        return options;
    }
};

// Each class lives in its own scope, so its fixture is destroyed before the next one is built.
// qExec returns the number of failed tests; the sum is the exit code, so 1, 0 and 2 failures give
// 3, and 0 means success.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    {
        IcewmTrayTest icewm;
        failed += QTest::qExec(&icewm, argc, argv);
    }
    {
        XfceTrayTest xfce;
        failed += QTest::qExec(&xfce, argc, argv);
    }
    {
        NoTrayTest bare;
        failed += QTest::qExec(&bare, argc, argv);
    }
    return failed;
}

#include "tst_trays_e2e.moc"
