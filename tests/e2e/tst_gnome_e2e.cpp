// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "GnomeShellCase.h"
#include "HeadlessDesktopSession.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <utility>

// The installed program, from its unpacked Debian package, on GNOME Shell (X11 mode) with the
// AppIndicator extension, as Ubuntu ships it: the icon in the top bar, the shell's rendering of
// its menu, the warning in the message list, and windows matched to the launcher.

namespace {

const QString kBuildDir = QStringLiteral(HALVORY_BUILD_DIR);
const QString kCpack = QStringLiteral(HALVORY_CPACK);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kCleanupTitle = QStringLiteral("Speicher freigeben");
// QTRY counts its timeout in polls of 50 ms, and every poll here takes a screenshot of about a
// second: this allows about a minute.
const int kTimeout = 3000;

} // namespace

class GnomeTest : public GnomeShellCase {
    Q_OBJECT
public:
    GnomeTest() : GnomeShellCase(HeadlessDesktopSession::Kind::gnome, kArtifacts, kBuildDir, kCpack) {}

private slots:
    void cleanup() { keepEvidenceOfFailure(session_, kArtifacts, QStringLiteral("gnome")); }

    void theIconIsInTheTopBar() {
        // A warning shows as a yellow square with the free gigabytes in it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(icon_ = warningYellowBox(screen(QStringLiteral("gnome-top-bar")), kTrayArea)).isEmpty(), kTimeout);
        QVERIFY2(icon_.width() <= 40 && icon_.height() <= kBarHeight,
                 qPrintable(QStringLiteral("%1x%2").arg(icon_.width()).arg(icon_.height())));
    }

    void aClickShowsTheShellsMenuWithEveryRow() {
        QVERIFY(!icon_.isEmpty());
        const QImage closed = screen(QStringLiteral("menu-closed"));
        QVERIFY(!closed.isNull());
        click(icon_.center());
        QRect menu;
        QTRY_VERIFY_WITH_TIMEOUT(
            (menu = changedBox(closed, screen(QStringLiteral("gnome-menu")), kMenuArea)).height() > 300, kTimeout);
        // Three figures, seven commands, the interval submenu and two separators, at about 30 px
        // a row in the shell's menus.
        QVERIFY2(menu.height() > 11 * 28, qPrintable(QString::number(menu.height())));
        key(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(changedBox(closed, screen(QStringLiteral("menu-closed-again")), kMenuArea).isEmpty(),
                                 kTimeout);
    }

    void theWarningIsInTheMessageListWithTheAppIcon() {
        // A click on the clock opens the message list.
        click(QPoint(640, kBarHeight / 2));
        QRect green;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(green = appIconGreen(screen(QStringLiteral("gnome-message-list")), QRect(0, kBarHeight, 1280, 700)))
                 .isEmpty(),
            kTimeout);
        notification_ = green.center();
    }

    void aClickOnTheWarningOpensTheCleanupWindow() {
        QVERIFY(!notification_.isNull());
        click(notification_ + QPoint(80, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!(window_ = windowNamed(kCleanupTitle)).isEmpty(), kTimeout);
        // The shell keeps its message list open over the window until the user closes it; then
        // the window has the focus.
        key(QStringLiteral("Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window_, kTimeout);
        // The picture once the list's closing has played out.
        QImage shown = screen(QStringLiteral("gnome-cleanup-window"));
        const auto settled = [&] {
            const QImage before = std::exchange(shown, screen(QStringLiteral("gnome-cleanup-window")));
            return !shown.isNull() && shown == before;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kTimeout);
    }

    // The shell, the task bars and the window switchers match a window to its launcher by its class.
    void windowsCarryTheLaunchersClass() {
        QVERIFY(!window_.isEmpty());
        const QString wmClass =
            QString::fromLatin1(
                session_.runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window_, QStringLiteral("WM_CLASS")}))
                .trimmed();
        QSettings launcher(root_ + QStringLiteral("/usr/share/applications/io.github.halvory.Halvory.desktop"),
                           QSettings::IniFormat);
        const QString startupClass = launcher.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
        QVERIFY(!startupClass.isEmpty());
        QVERIFY2(wmClass.endsWith(QStringLiteral(", \"%1\"").arg(startupClass)), qPrintable(wmClass));
    }

private:
    void click(const QPoint& at) const {
        bool ok = false;
        session_.runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QStringLiteral("1")},
                         &ok);
        QVERIFY(ok);
    }
    void key(const QString& name) const {
        bool ok = false;
        session_.runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), name}, &ok);
        QVERIFY(ok);
    }
    QString activeWindow() const {
        return QString::fromLatin1(
            session_.runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed());
    }
    QString windowNamed(const QString& name) const {
        return QString::fromLatin1(session_
                                       .runTool(QStringLiteral("xdotool"),
                                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')})
                                       .split('\n')
                                       .first()
                                       .trimmed());
    }

    QString window_;
};

QTEST_GUILESS_MAIN(GnomeTest)
#include "tst_gnome_e2e.moc"
