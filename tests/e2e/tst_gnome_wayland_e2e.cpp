// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "GnomeShellCase.h"
#include "HeadlessDesktopSession.h"
#include "SessionScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// The installed program, from its unpacked Debian package, on GNOME Shell on Wayland with the
// AppIndicator extension, as most of GNOME's users run it: the icon in the top bar, the shell's
// rendering of its menu on either click, the warning in the message list, the cleanup window with
// the focus, and a launch from the shell that brings that window back over another program.

namespace {

const QString kBuildDir = QStringLiteral(HALVORY_BUILD_DIR);
const QString kCpack = QStringLiteral(HALVORY_CPACK);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kCleanupTitle = QStringLiteral("Speicher freigeben");
const QString kOtherTitle = QStringLiteral("Ein anderes Programm");

} // namespace

class GnomeWaylandTest : public GnomeShellCase {
    Q_OBJECT
public:
    GnomeWaylandTest() : GnomeShellCase(HeadlessDesktopSession::Kind::gnomeWayland, kArtifacts, kBuildDir, kCpack) {}

private slots:
    void cleanup() {
        keepEvidenceOfFailure(session_, kArtifacts, QStringLiteral("gnome-wayland"));
        // A menu that a failed step left open would take the next step's click.
        if (QTest::currentTestFailed())
            session_.key(QStringLiteral("Escape"));
    }

    void theIconIsInTheTopBar() {
        // A warning shows as a yellow square with the free gigabytes in it.
        QVERIFY(eventually([&] {
            return !(icon_ = warningYellowBox(screen(QStringLiteral("gnome-wayland-top-bar")), kTrayArea)).isEmpty();
        }));
        QVERIFY2(icon_.width() <= 40 && icon_.height() <= kBarHeight,
                 qPrintable(QStringLiteral("%1x%2").arg(icon_.width()).arg(icon_.height())));
    }

    void aClickShowsTheShellsMenuAtTheIcon_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("shot");
        QTest::newRow("a left click") << 1 << QStringLiteral("gnome-wayland-menu-left-click");
        QTest::newRow("a right click") << 3 << QStringLiteral("gnome-wayland-menu-right-click");
    }
    void aClickShowsTheShellsMenuAtTheIcon() {
        QFETCH(int, button);
        QFETCH(QString, shot);
        QVERIFY(!icon_.isEmpty());
        const QImage closed = screen(QStringLiteral("menu-closed"));
        QVERIFY(!closed.isNull());
        QVERIFY(session_.click(icon_.center(), button));
        QVERIFY(eventually([&] { return changedBox(closed, screen(shot), kMenuArea).height() > 300; }));
        // Once it has opened all the way. Only the menu's area counts: a banner or the clock may
        // change elsewhere meanwhile.
        QString why;
        const QImage shown =
            settledSessionScreen(session_, kArtifacts, shot, QStringLiteral("gnome-"), &why, kMenuArea);
        QVERIFY2(!shown.isNull(), qPrintable(why));
        const QRect menu = changedBox(closed.copy(kMenuArea), shown, shown.rect()).translated(kMenuArea.topLeft());
        const QStringList rows = openMenuRows();
        const bool ownWindow = programHasWindowTitled(QStringLiteral("halvory"));
        QVERIFY(session_.key(QStringLiteral("Escape")));
        QVERIFY(eventually(
            [&] { return changedBox(closed, screen(QStringLiteral("menu-closed-again")), kMenuArea).isEmpty(); }));
        // Three figures, seven commands, the interval submenu and two separators, at about 30 px a
        // row in the shell's menus, hanging from the bar under the icon: the shell's, not a window.
        QVERIFY2(menu.height() > 11 * 28, qPrintable(QString::number(menu.height())));
        QVERIFY2(menu.top() <= kBarHeight + 12 && menu.left() <= icon_.right() && menu.right() >= icon_.left(),
                 qPrintable(QStringLiteral("menu at %1,%2 %3x%4, icon at %5,%6")
                                .arg(menu.x())
                                .arg(menu.y())
                                .arg(menu.width())
                                .arg(menu.height())
                                .arg(icon_.x())
                                .arg(icon_.y())));
        QVERIFY(!ownWindow);
        QVERIFY2(everyRow(rows), qPrintable(rows.join(QLatin1Char('|'))));
        QVERIFY(session_.running(app_));
    }

    void theWarningIsInTheMessageListWithTheAppIcon() {
        // A click on the clock opens the message list.
        QVERIFY(session_.click(QPoint(640, kBarHeight / 2)));
        QRect green;
        QVERIFY(eventually([&] {
            return !(green = appIconGreen(screen(QStringLiteral("gnome-wayland-message-list")),
                                          QRect(0, kBarHeight, 1280, 700)))
                        .isEmpty();
        }));
        notification_ = green.center();
    }

    void aClickOnTheWarningOpensTheCleanupWindowWithTheFocus() {
        QVERIFY(!notification_.isNull());
        QVERIFY(session_.click(notification_ + QPoint(80, 0)));
        QVERIFY(eventually([&] { return programHasWindowTitled(kCleanupTitle); }));
        // The shell keeps its message list open over the window until the user closes it; then
        // the window has the focus.
        QVERIFY(session_.key(QStringLiteral("Escape")));
        QVERIFY(eventually([&] { return session_.focusedWindowTitle() == kCleanupTitle; }));
        settledScreen(QStringLiteral("gnome-wayland-cleanup-window"));
    }

    // Another program has the focus; a launch from the shell (its app grid, its dash, its search:
    // GLib's launch with the shell's launch context) brings the open cleanup window back.
    void aLaunchFromTheShellBringsTheWindowBack() {
        QVERIFY(programHasWindowTitled(kCleanupTitle));
        const qint64 other = session_.spawn(
            QStringLiteral("zenity"),
            {QStringLiteral("--info"), QStringLiteral("--title"), kOtherTitle, QStringLiteral("--text"), kOtherTitle},
            session_.environment(), QStringLiteral("zenity.log"));
        QVERIFY(other > 0);
        QVERIFY(eventually([&] { return session_.focusedWindowTitle() == kOtherTitle; }));

        bool launched = false;
        const QString answer = session_.shellEval(QStringLiteral("const app = imports.gi.Shell.AppSystem.get_default()"
                                                                 ".lookup_app('io.github.halvory.Halvory.desktop');"
                                                                 "const context = global.create_app_launch_context("
                                                                 "global.display.get_current_time_roundtrip(), -1);"
                                                                 "app.get_app_info().launch([], context)"),
                                                  &launched);
        QVERIFY2(launched && answer == QLatin1String("true"), qPrintable(answer));
        QVERIFY(eventually([&] { return session_.focusedWindowTitle() == kCleanupTitle; }));
        settledScreen(QStringLiteral("gnome-wayland-cleanup-window-refocused"));
        session_.end(other);
        QVERIFY(session_.running(app_));
    }

private:
    // The picture once what moves on the screen (the list closing, a window fading in) has played out.
    void settledScreen(const QString& name) const {
        QString why;
        QVERIFY2(!settledSessionScreen(session_, kArtifacts, name, QStringLiteral("gnome-"), &why).isNull(),
                 qPrintable(why));
    }
    // The texts of the open AppIndicator menu's rows, as the shell's labels show them; separators
    // and hidden rows left out.
    QStringList openMenuRows() const {
        const QString answer = session_.shellEval(
            QStringLiteral("const P = imports.ui.popupMenu;"
                           "const open = Object.entries(imports.ui.main.panel.statusArea).filter(([id, button]) => "
                           "id.startsWith('appindicator-') && button.menu && button.menu.isOpen);"
                           "open.length !== 1 ? [] : open[0][1].menu._getMenuItems().filter(item => item.visible "
                           "&& !(item instanceof P.PopupSeparatorMenuItem)).map(item => item.label.text)"));
        QStringList rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(answer.toUtf8()).array())
            rows += row.toString();
        return rows;
    }
    bool programHasWindowTitled(const QString& title) const {
        return session_.shellEval(QStringLiteral("global.get_window_actors().some(a => a.meta_window.get_title() "
                                                 "=== '%1')")
                                      .arg(title)) == QLatin1String("true");
    }
};

QTEST_GUILESS_MAIN(GnomeWaylandTest)
#include "tst_gnome_wayland_e2e.moc"
