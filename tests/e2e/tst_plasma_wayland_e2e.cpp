// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "HeadlessDesktopSession.h"
#include "SessionScreen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

// The installed program, from its unpacked Debian package, on KDE Plasma on Wayland (kwin_wayland
// and plasmashell), as most of Plasma's users run it: the icon in the panel's tray, Plasma's
// rendering of the menu at the icon on either click, the notification popup with the program's
// icon, a click on it opening the cleanup window with the focus, and a second launch with a
// launcher's token bringing that window back over another program.

namespace {

const QString kBuildDir = QStringLiteral(HALVORY_BUILD_DIR);
const QString kCpack = QStringLiteral(HALVORY_CPACK);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kCleanupTitle = QStringLiteral("Speicher freigeben");
const QString kOtherTitle = QStringLiteral("Ein anderes Programm");
const QString kAppId = QStringLiteral("io.github.halvory.Halvory");
// The default panel along the bottom of a 1280x800 screen, about 44 px high.
const QRect kPanelArea(0, 740, 1280, 60);
// Above its right half: where the tray's menus and the notification popups open.
const QRect kPopupArea(560, 0, 720, 760);

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class PlasmaWaylandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QDir().mkpath(kArtifacts);
        session_.setKWinTools(QStringLiteral(WAYLAND_TOOL), QStringLiteral(KWIN_SCREENSHOT));
        // The program as this build's package installs it.
        QString error;
        root_ = startWithThisBuildsPackage(session_, kBuildDir, kCpack, &error);
        QVERIFY2(!root_.isEmpty(), qPrintable(error));
        // What Plasma fetches of the menu, the monitor records.
        monitorLog_ = session_.workDir() + QStringLiteral("/bus-monitor.txt");
        QVERIFY(session_.spawn(QStringLiteral("dbus-monitor"),
                               {QStringLiteral("--session"),
                                QStringLiteral("type='method_call',interface='com.canonical.dbusmenu'"),
                                QStringLiteral("type='method_return'")},
                               session_.environment(), QStringLiteral("bus-monitor.txt")) > 0);
        QVERIFY(eventually([this] {
            QFile file(monitorLog_);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("member=NameLost");
        }));
        // Plasma shows the screen once the panel is drawn.
        QVERIFY(eventually([this] { return !screen(QStringLiteral("plasma-wayland-start")).isNull(); }));

        // A yellow warning at once: the lower threshold far above the free space.
        app_ = spawnInstalledWithYellowWarning(session_, root_);
        QVERIFY(app_ > 0);
    }

    void cleanup() { keepEvidenceOfFailure(session_, kArtifacts, QStringLiteral("plasma-wayland")); }

    void plasmasPopupShowsTheWarning() {
        // The popup carries Halvory's icon, which Plasma found through the launcher.
        QRect green;
        QVERIFY(eventually([&] {
            return !(green = appIconGreen(screen(QStringLiteral("plasma-wayland-warning")), kPopupArea)).isEmpty();
        }));
        popupIcon_ = green.center();
    }

    void theIconIsInThePanelsTray() {
        QVERIFY(eventually([this] { return !(item_ = registeredTrayItem(session_)).isEmpty(); }));
        QVERIFY(eventually([&] {
            return !(icon_ = warningYellowBox(screen(QStringLiteral("plasma-wayland-panel")), kPanelArea)).isEmpty();
        }));
        QVERIFY2(icon_.width() <= 48 && icon_.height() <= 48, qPrintable(rectText(icon_)));
    }

    // The item is a menu: Plasma opens its own rendering of it at the icon on either click, and
    // the program shows no window of its own.
    void aClickShowsPlasmasMenuAtTheIcon_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("shot");
        QTest::newRow("a left click") << 1 << QStringLiteral("plasma-wayland-menu-left-click");
        QTest::newRow("a right click") << 3 << QStringLiteral("plasma-wayland-menu-right-click");
    }
    void aClickShowsPlasmasMenuAtTheIcon() {
        QFETCH(int, button);
        QFETCH(QString, shot);
        QVERIFY(!icon_.isEmpty());
        const QImage closed = screen(QStringLiteral("menu-closed"));
        QVERIFY(!closed.isNull());
        QVERIFY(session_.click(icon_.center(), button));
        // A menu opens in steps: read it once it stands still.
        QVERIFY(eventually([&] { return changedBox(closed, screen(shot), kPopupArea).height() > 200; }));
        QString why;
        const QImage shown =
            settledSessionScreen(session_, kArtifacts, shot, QStringLiteral("plasma-"), &why, kPopupArea);
        QVERIFY2(!shown.isNull(), qPrintable(why));
        const QRect menu = changedBox(closed.copy(kPopupArea), shown, shown.rect()).translated(kPopupArea.topLeft());
        const QStringList windows = programWindows();
        QVERIFY(session_.key(QStringLiteral("Escape")));
        QVERIFY(eventually(
            [&] { return changedBox(closed, screen(QStringLiteral("menu-closed-again")), kPopupArea).isEmpty(); }));

        // Every row, at about 24 px a row; standing on the panel, over the icon.
        QVERIFY2(menu.height() > 11 * 20, qPrintable(rectText(menu)));
        QVERIFY2(menu.bottom() >= kPanelArea.top() - 20 && menu.left() <= icon_.right() + 20 &&
                     menu.right() >= icon_.left() - 20,
                 qPrintable(QStringLiteral("menu at %1, icon at %2").arg(rectText(menu), rectText(icon_))));
        QVERIFY2(windows.isEmpty(), qPrintable(windows.join(QLatin1Char('|'))));
        QStringList labels;
        QVERIFY2(everyRow(labels = fetchedLabels(monitorLog_, plasmashellName(), item_)),
                 qPrintable(labels.join(QLatin1Char('|'))));
        QVERIFY(session_.running(app_));
    }

    void aClickOnTheWarningOpensTheCleanupWindowWithTheFocus() {
        QVERIFY(!popupIcon_.isNull());
        // On the popup's text, right of its icon.
        QVERIFY(session_.click(popupIcon_ + QPoint(100, 0)));
        QVERIFY(eventually([this] { return session_.focusedWindowTitle() == kCleanupTitle; }));
        settledScreen(QStringLiteral("plasma-wayland-cleanup-window"));
    }

    // Another program has the focus; a second launch with the token a launcher asked of KWin
    // brings the open cleanup window back.
    void aLaunchWithALaunchersTokenBringsTheWindowBack() {
        QVERIFY2(programWindows().contains(kCleanupTitle), "no cleanup window: it opens with a click on the warning");
        const qint64 other = session_.spawn(
            QStringLiteral("zenity"),
            {QStringLiteral("--info"), QStringLiteral("--title"), kOtherTitle, QStringLiteral("--text"), kOtherTitle},
            session_.environment(), QStringLiteral("zenity.log"));
        QVERIFY(other > 0);
        QVERIFY(eventually([this] { return session_.focusedWindowTitle() == kOtherTitle; }));

        bool asked = false;
        const QString token = QString::fromUtf8(
            session_.runTool(QStringLiteral(WAYLAND_TOOL), {QStringLiteral("token"), kAppId}, &asked).trimmed());
        QVERIFY2(asked && !token.isEmpty(), qPrintable(token));
        QProcessEnvironment env = appHomeWithYellowWarning(session_);
        env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
        const qint64 second =
            session_.spawn(root_ + QStringLiteral("/usr/bin/halvory"), {}, env, QStringLiteral("halvory-second.log"));
        QVERIFY(second > 0);
        QVERIFY(eventually([&] { return !session_.running(second); }));
        QVERIFY(eventually([this] { return session_.focusedWindowTitle() == kCleanupTitle; }));
        settledScreen(QStringLiteral("plasma-wayland-cleanup-window-refocused"));
        session_.end(other);
        QVERIFY(session_.running(app_));
    }

private:
    QImage screen(const QString& name) const {
        return sessionScreen(session_, kArtifacts, name, QStringLiteral("plasma-"));
    }
    void settledScreen(const QString& name) const {
        QString why;
        QVERIFY2(!settledSessionScreen(session_, kArtifacts, name, QStringLiteral("plasma-"), &why).isNull(),
                 qPrintable(why));
    }
    // The captions of the program's windows, as KWin knows them.
    QStringList programWindows() const {
        QStringList captions;
        const QStringList lines = session_.kwinScript(
            QStringLiteral("for (const w of workspace.clientList()) if (w.pid == %1) print('WINDOW ' + w.caption);")
                .arg(app_));
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("WINDOW ")))
                captions += line.mid(7);
        return captions;
    }
    // plasmashell's unique name on the bus: it owns the notifications.
    QString plasmashellName() const {
        return sessionBusOwner(session_, QStringLiteral("org.freedesktop.Notifications"));
    }

    HeadlessDesktopSession session_{HeadlessDesktopSession::Kind::plasmaWayland};
    QString root_;
    QString monitorLog_;
    qint64 app_ = -1;
    QString item_;
    QRect icon_;
    QPoint popupIcon_;
};

QTEST_GUILESS_MAIN(PlasmaWaylandTest)
#include "tst_plasma_wayland_e2e.moc"
