// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "HeadlessDesktopSession.h"
#include "WaylandActivation.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <cmath>

// The real program on sway (Wayland) with swaybar's tray, which has no menu protocol and leaves
// the menu to the program, and mako's notifications.

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kAppId = QStringLiteral("io.github.halvory.Halvory");
const QString kYellowTitle = QStringLiteral("🟡 SSD-Speicher wird knapp");
const int kTimeout = 30000;

// A window as sway's tree describes it.
struct SwayView {
    QString name;
    QString appId;
    QRect rect;
    bool floating = false;
    bool focused = false;
};

void collectViews(const QJsonObject& node, bool floating, QList<SwayView>* views) {
    if (node.contains(QStringLiteral("app_id")) && !node.value(QStringLiteral("app_id")).isNull()) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        views->append({node.value(QStringLiteral("name")).toString(), node.value(QStringLiteral("app_id")).toString(),
                       QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                             rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()),
                       floating, node.value(QStringLiteral("focused")).toBool()});
    }
    for (const QJsonValue& child : node.value(QStringLiteral("nodes")).toArray())
        collectViews(child.toObject(), floating, views);
    for (const QJsonValue& child : node.value(QStringLiteral("floating_nodes")).toArray())
        collectViews(child.toObject(), true, views);
}

QList<SwayView> viewsOf(const HeadlessDesktopSession& session) {
    QList<SwayView> views;
    const QByteArray tree =
        session.runTool(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    collectViews(QJsonDocument::fromJson(tree).object(), false, &views);
    return views;
}

std::optional<SwayView> viewNamed(const HeadlessDesktopSession& session, const QString& name) {
    for (const SwayView& view : viewsOf(session))
        if (view.appId == kAppId && view.name == name)
            return view;
    return std::nullopt;
}

// The app id of the focused window, or empty.
QString focusedAppId(const HeadlessDesktopSession& session) {
    for (const SwayView& view : viewsOf(session))
        if (view.focused)
            return view.appId;
    return QString();
}

// The program's window called `name` once it has the focus.
std::optional<SwayView> focusedViewNamed(const HeadlessDesktopSession& session, const QString& name) {
    const std::optional<SwayView> view = viewNamed(session, name);
    return view && view->focused ? view : std::nullopt;
}

// The summaries of the notifications mako shows.
QStringList makoSummaries(const HeadlessDesktopSession& session) {
    QStringList summaries;
    const QJsonObject list =
        QJsonDocument::fromJson(session.runTool(QStringLiteral("makoctl"), {QStringLiteral("list")})).object();
    for (const QJsonValue& group : list.value(QStringLiteral("data")).toArray())
        for (const QJsonValue& entry : group.toArray())
            summaries +=
                entry.toObject().value(QStringLiteral("summary")).toObject().value(QStringLiteral("data")).toString();
    return summaries;
}

// Pixels of the bar's right end that are not the bar's black: the tray icon.
int trayPixels(const QImage& shot) {
    int lit = 0;
    for (int y = 2; y < 22; ++y)
        for (int x = shot.width() - 60; x < shot.width(); ++x)
            lit += qGray(shot.pixel(x, y)) > 96 ? 1 : 0;
    return lit;
}

} // namespace

class SwayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(QFileInfo(kProgram).isExecutable());
        QDir().mkpath(kArtifacts);
        QString error;
        QVERIFY2(session_.start(&error), qPrintable(error));

        // A yellow warning at once: the lower threshold far above the free space.
        QProcessEnvironment env = appHomeWithYellowWarning(session_);
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + env.value(QStringLiteral("HOME")) + QStringLiteral("/none"));
        appEnvironment_ = env;
        app_ = session_.spawn(kProgram, {}, env, QStringLiteral("halvory.log"));
        QVERIFY(app_ > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!(item_ = registeredTrayItem(session_)).isEmpty(), kTimeout);
    }

    void cleanup() { keepEvidenceOfFailure(session_, kArtifacts, QStringLiteral("sway")); }

    void theIconIsInTheBar() {
        const QString path = kArtifacts + QStringLiteral("/sway-bar.png");
        QTRY_VERIFY_WITH_TIMEOUT(session_.screenshot(path) && trayPixels(QImage(path)) > 20, kTimeout);
    }

    void theWarningIsInMakosList() {
        QTRY_VERIFY_WITH_TIMEOUT(makoSummaries(session_).contains(kYellowTitle), kTimeout);
        session_.screenshot(kArtifacts + QStringLiteral("/sway-warning.png"));
    }

    void aClickShowsTheMenuAsASmallFloatingWindow_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("closeBy");
        QTest::addColumn<QString>("shot");
        const QStringList escape{QStringLiteral("wtype"), QStringLiteral("-k"), QStringLiteral("Escape")};
        const QStringList choice{QStringLiteral("wtype"), QStringLiteral("-k"), QStringLiteral("Down"),
                                 QStringLiteral("-k"), QStringLiteral("Return")};
        const QStringList elsewhere{QStringLiteral("swaymsg"), QStringLiteral("workspace"), QStringLiteral("2")};
        QTest::newRow("a left click, closed by Escape")
            << QStringLiteral("Activate") << escape << QStringLiteral("sway-menu-left-click");
        QTest::newRow("a right click, closed by Escape")
            << QStringLiteral("ContextMenu") << escape << QStringLiteral("sway-menu-right-click");
        QTest::newRow("a left click, closed by a choice") << QStringLiteral("Activate") << choice << QString();
        QTest::newRow("a left click, closed when another workspace takes the focus")
            << QStringLiteral("Activate") << elsewhere << QString();
    }
    void aClickShowsTheMenuAsASmallFloatingWindow() {
        QFETCH(QString, method);
        QFETCH(QStringList, closeBy);
        QFETCH(QString, shot);
        session_.runTool(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("1")});
        // What swaybar sends on a click, with the pointer's place on the bar.
        bool sent = false;
        session_.runTool(QStringLiteral("gdbus"),
                         {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), item_,
                          QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
                          QStringLiteral("--method"), QStringLiteral("org.kde.StatusNotifierItem.") + method,
                          QStringLiteral("1266"), QStringLiteral("12")},
                         &sent);
        QVERIFY(sent);
        std::optional<SwayView> menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = focusedViewNamed(session_, QStringLiteral("halvory"))).has_value(), kTimeout);
        if (!shot.isEmpty())
            session_.screenshot(kArtifacts + QLatin1Char('/') + shot + QStringLiteral(".png"));
        QVERIFY2(menu->floating, "the menu is tiled");
        QVERIFY2(menu->rect.width() < 640 && menu->rect.height() < 500,
                 qPrintable(QStringLiteral("the menu covers %1x%2").arg(menu->rect.width()).arg(menu->rect.height())));
        // Every row is there: three figures, seven commands and the submenu, at about 22 px each.
        QVERIFY2(menu->rect.height() > 200, qPrintable(QString::number(menu->rect.height())));

        bool closed = false;
        session_.runTool(closeBy.first(), closeBy.mid(1), &closed);
        QVERIFY(closed);
        QTRY_VERIFY_WITH_TIMEOUT(!viewNamed(session_, QStringLiteral("halvory")), kTimeout);
        QVERIFY(session_.running(app_));
    }

    // It leaves the cleanup window open.
    void invokingTheWarningOpensTheFocusedCleanupWindow() {
        session_.runTool(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(makoSummaries(session_).contains(kYellowTitle), kTimeout);
        bool invoked = false;
        session_.runTool(QStringLiteral("makoctl"), {QStringLiteral("invoke")}, &invoked);
        QVERIFY(invoked);
        QTRY_VERIFY_WITH_TIMEOUT(focusedViewNamed(session_, QStringLiteral("Speicher freigeben")).has_value(),
                                 kTimeout);
        session_.screenshot(kArtifacts + QStringLiteral("/sway-cleanup-window.png"));
    }

    // The cleanup window is open but another program's window has the focus: a second launch, with
    // the token its launcher got from sway, gives the focus back to the cleanup window. (A click on
    // mako's bubble cannot show this here: mako 1.7 asks for a token only for a pointer click, and
    // sway 1.7 refuses to issue it because mako's surface has no keyboard focus.)
    void aSecondLaunchGivesTheOpenCleanupWindowTheFocusBack() {
        QVERIFY(viewNamed(session_, QStringLiteral("Speicher freigeben")));
        // With a command of its own: without one foot runs the login shell, and the session's user
        // (nobody) has none.
        const qint64 terminal = session_.spawn(QStringLiteral("foot"), {QStringLiteral("sleep"), QStringLiteral("600")},
                                               session_.environment(), QStringLiteral("foot.log"));
        QVERIFY(terminal > 0);
        QTRY_COMPARE_WITH_TIMEOUT(focusedAppId(session_), QStringLiteral("foot"), kTimeout);
        QVERIFY(viewNamed(session_, QStringLiteral("Speicher freigeben")));

        const QProcessEnvironment desktop = session_.environment();
        QString error;
        const QString token =
            requestActivationToken(desktop.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') +
                                       desktop.value(QStringLiteral("WAYLAND_DISPLAY")),
                                   kAppId, &error);
        QVERIFY2(!token.isEmpty(), qPrintable(error));
        QProcessEnvironment env = appEnvironment_;
        env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
        const qint64 second = session_.spawn(kProgram, {}, env, QStringLiteral("halvory-second.log"));
        QVERIFY(second > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!session_.running(second), kTimeout);

        QTRY_VERIFY_WITH_TIMEOUT(focusedViewNamed(session_, QStringLiteral("Speicher freigeben")).has_value(),
                                 kTimeout);
        // sway 1.7 draws a focus given by activation only with its next change of the tree, which
        // any command brings; without one the screenshot would still show the terminal's frame.
        session_.runTool(QStringLiteral("swaymsg"), {QStringLiteral("nop")});
        session_.screenshot(kArtifacts + QStringLiteral("/sway-cleanup-window-refocused.png"));
        session_.end(terminal);
        QVERIFY(session_.running(app_));
    }

private:
    HeadlessDesktopSession session_{HeadlessDesktopSession::Kind::sway};
    qint64 app_ = -1;
    QProcessEnvironment appEnvironment_;
    QString item_;
};

QTEST_GUILESS_MAIN(SwayTest)
#include "tst_sway_e2e.moc"
