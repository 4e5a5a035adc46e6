// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "HeadlessDesktopSession.h"
#include "SessionScreen.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <optional>

// The installed program, from its unpacked Debian package, on KDE Plasma (kwin and plasmashell on
// X11): the icon in the panel's system tray, the menu after a left and a right click (both Plasma's
// rendering of the exported menu), and Plasma's notification popup.

namespace {

const QString kBuildDir = QStringLiteral(HALVORY_BUILD_DIR);
const QString kCpack = QStringLiteral(HALVORY_CPACK);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kYellowTitle = QStringLiteral("SSD-Speicher wird knapp");

// The process behind a bus name, 0 when there is none.
qint64 ownerPid(const HeadlessDesktopSession& session, const QString& name) {
    const QByteArray answer = session.runTool(
        QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                                  QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                                  QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), name});
    static const QRegularExpression pid(QStringLiteral(R"(uint32 (\d+))"));
    return pid.match(QString::fromLatin1(answer)).captured(1).toLongLong();
}

QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLatin1(comm.readAll().trimmed()) : QString();
}

// The first visible window of process `pid` that is more than a helper's 1x1 pixel, of a
// _NET_WM_WINDOW_TYPE that contains `type` when one is given.
std::optional<QRect> windowOf(const HeadlessDesktopSession& session, qint64 pid, const QString& type = {}) {
    const QByteArray ids =
        session.runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--pid"), QString::number(pid)});
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const QString window = QString::fromLatin1(id.trimmed());
        if (!type.isEmpty() && !session
                                    .runTool(QStringLiteral("xprop"),
                                             {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                                    .contains(type.toLatin1()))
            continue;
        // X=, Y=, WIDTH=, HEIGHT= lines.
        QHash<QString, int> shell;
        for (const QByteArray& line : session
                                          .runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                               QStringLiteral("--shell"), window})
                                          .split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() == 2)
                shell.insert(QString::fromLatin1(pair[0]), pair[1].toInt());
        }
        const QRect frame(shell.value(QStringLiteral("X")), shell.value(QStringLiteral("Y")),
                          shell.value(QStringLiteral("WIDTH")), shell.value(QStringLiteral("HEIGHT")));
        if (frame.width() > 1 && frame.height() > 1)
            return frame;
    }
    return std::nullopt;
}

// The lines of text in `frame` of a screenshot of a menu: bands of pixel rows that hold something
// besides the menu's background, taller than a separator's line. The frame's edges are left out.
int textLines(const QImage& shot, const QRect& frame) {
    const QRect inside = frame.adjusted(4, 4, -4, -4).intersected(shot.rect());
    if (inside.isEmpty())
        return 0;
    // The background is the colour most of the menu has.
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    const auto differs = [background](QRgb c) {
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                   std::abs(qBlue(c) - qBlue(background)) >
               60;
    };
    int lines = 0;
    int band = 0;
    for (int y = inside.top(); y <= inside.bottom() + 1; ++y) {
        bool ink = false;
        for (int x = inside.left(); y <= inside.bottom() && x <= inside.right() && !ink; ++x)
            ink = differs(shot.pixel(x, y));
        if (ink) {
            ++band;
            continue;
        }
        if (band >= 6)
            ++lines;
        band = 0;
    }
    return lines;
}

} // namespace

class PlasmaTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QDir().mkpath(kArtifacts);
        // The program as this build's package installs it.
        QString error;
        root_ = startWithThisBuildsPackage(session_, kBuildDir, kCpack, &error);
        QVERIFY2(!root_.isEmpty(), qPrintable(error));

        // plasmashell serves the notifications; what it is sent, and the menu it fetches, the
        // monitor records.
        plasmashell_ = ownerPid(session_, QStringLiteral("org.freedesktop.Notifications"));
        QCOMPARE(processName(plasmashell_), QStringLiteral("plasmashell"));
        monitorLog_ = session_.workDir() + QStringLiteral("/bus-monitor.txt");
        QVERIFY(session_.spawn(QStringLiteral("dbus-monitor"),
                               {QStringLiteral("--session"),
                                QStringLiteral("type='method_call',interface='org.freedesktop.Notifications'"),
                                QStringLiteral("type='method_call',interface='com.canonical.dbusmenu'"),
                                QStringLiteral("type='method_call',interface='org.kde.StatusNotifierItem'"),
                                QStringLiteral("type='method_return'")},
                               session_.environment(), QStringLiteral("bus-monitor.txt")) > 0);
        // It says it took its place by losing the name it was given.
        QVERIFY(eventually([this] { return readAll(monitorLog_).contains("member=NameLost"); }));

        // A yellow warning at once: the lower threshold far above the free space.
        app_ = spawnInstalledWithYellowWarning(session_, root_);
        QVERIFY(app_ > 0);
    }

    void cleanup() {
        keepEvidenceOfFailure(session_, kArtifacts, QStringLiteral("plasma"));
        // What the tray and the program said to each other.
        if (QTest::currentTestFailed()) {
            QFile::remove(kArtifacts + QStringLiteral("/plasma-failed-bus.txt"));
            QFile::copy(monitorLog_, kArtifacts + QStringLiteral("/plasma-failed-bus.txt"));
        }
    }

    void plasmasPopupShowsTheWarning() {
        // The popup carries Halvory's icon, which Plasma found through the launcher. Plasma maps it
        // first and then moves it into place: its frame is read with every screenshot.
        std::optional<QRect> popup;
        QVERIFY2(eventually([&] {
                     popup = windowOf(session_, plasmashell_, QStringLiteral("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
                     return popup && !appIconGreen(screen(QStringLiteral("plasma-warning")), *popup).isEmpty();
                 }),
                 popup ? qPrintable(QStringLiteral("no icon in the popup at %1,%2 %3x%4")
                                        .arg(popup->x())
                                        .arg(popup->y())
                                        .arg(popup->width())
                                        .arg(popup->height()))
                       : "no popup");
        // plasmashell itself took the warning.
        const QList<NotifyCall> calls = readNotifyCalls(monitorLog_);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls.first().summary.endsWith(kYellowTitle), qPrintable(calls.first().summary));
        QVERIFY(calls.first().returnedId.has_value());
        QCOMPARE(processName(ownerPid(session_, QStringLiteral("org.freedesktop.Notifications"))),
                 QStringLiteral("plasmashell"));
    }

    void theIconIsInThePanelsTray() {
        // The watcher lists the program's item.
        QVERIFY(eventually([this] { return !(item_ = registeredTrayItem(session_)).isEmpty(); }));
        QCOMPARE(ownerPid(session_, item_), app_);
        // The tray draws it as a yellow square with the free gigabytes in it.
        std::optional<QRect> panel;
        QVERIFY(eventually([&] {
            return (panel = windowOf(session_, plasmashell_, QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"))).has_value();
        }));
        QVERIFY(eventually(
            [&] { return !(icon_ = warningYellowBox(screen(QStringLiteral("plasma-panel")), *panel)).isEmpty(); }));
        QVERIFY2(icon_.width() <= 48 && icon_.height() <= panel->height(),
                 qPrintable(QStringLiteral("%1x%2").arg(icon_.width()).arg(icon_.height())));
    }

    // The rows Plasma renders on a right click are those it fetched from the program.
    void plasmaFetchedEveryRow() {
        QVERIFY(!item_.isEmpty());
        QStringList labels;
        QVERIFY2(eventually([&] { return everyRow(labels = fetchedLabels(monitorLog_, hostName(), item_)); }),
                 qPrintable(labels.join(QLatin1Char('|'))));
    }

    void aClickShowsTheMenuWithEveryRow_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("plasmasRendering");
        QTest::addColumn<QString>("shot");
        // The item is a menu: Plasma opens its rendering on a left click too, at the icon.
        QTest::newRow("a left click, Plasma's rendering") << 1 << true << QStringLiteral("plasma-menu-left-click");
        QTest::newRow("a right click, Plasma's rendering") << 3 << true << QStringLiteral("plasma-menu-right-click");
    }
    void aClickShowsTheMenuWithEveryRow() {
        QFETCH(int, button);
        QFETCH(bool, plasmasRendering);
        QFETCH(QString, shot);
        QVERIFY(!icon_.isEmpty());
        const qint64 owner = plasmasRendering ? plasmashell_ : app_;
        const QString type = plasmasRendering ? QStringLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU") : QString();
        QVERIFY(!windowOf(session_, owner, type));
        bool clicked = false;
        session_.runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(icon_.center().x()),
                          QString::number(icon_.center().y()), QStringLiteral("click"), QString::number(button)},
                         &clicked);
        QVERIFY(clicked);
        std::optional<QRect> menu;
        QVERIFY(eventually([&] { return (menu = windowOf(session_, owner, type)).has_value(); }));
        // A menu opens in steps (window, then its contents): read it once it stands still.
        QImage image;
        QImage before;
        QVERIFY(eventually([&] {
            before = image;
            image = screen(shot);
            return !image.isNull() && image == before;
        }));
        const int lines = textLines(image, *menu);
        // Only Plasma's: the program opened no window of its own.
        const bool programsOwn = owner != app_ && windowOf(session_, app_).has_value();

        // Closed before the rows are judged, so that a failure leaves no menu open for the next.
        bool closed = false;
        session_.runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, &closed);
        QVERIFY(closed);
        QVERIFY(eventually([&] { return !windowOf(session_, owner, type); }));
        QVERIFY2(lines == trayMenuRows().size(), qPrintable(QStringLiteral("%1 lines of text").arg(lines)));
        QVERIFY(!programsOwn);
        QVERIFY(session_.running(app_));
    }

private:
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QImage screen(const QString& name) const { return sessionScreen(session_, kArtifacts, name); }
    // plasmashell's unique name on the bus.
    QString hostName() const { return sessionBusOwner(session_, QStringLiteral("org.freedesktop.Notifications")); }

    HeadlessDesktopSession session_{HeadlessDesktopSession::Kind::plasma};
    QString root_;
    QString monitorLog_;
    qint64 plasmashell_ = 0;
    qint64 app_ = -1;
    QString item_;
    QRect icon_;
};

QTEST_GUILESS_MAIN(PlasmaTest)
#include "tst_plasma_e2e.moc"
