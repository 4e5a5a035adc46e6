// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HeadlessDesktop.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The real halvory binary on a headless desktop, with a home folder of its own. Ended by pid
// (terminate, then kill) when stopped or destroyed.
class AppUnderTest {
public:
    AppUnderTest(const HeadlessDesktop& desktop, const QString& program);
    ~AppUnderTest();

    QString home() const { return home_.path(); }
    QString configHome() const { return home_.filePath(QStringLiteral(".config")); }
    QString stateHome() const { return home_.filePath(QStringLiteral(".local/state")); }
    QString historyPath() const { return stateHome() + QStringLiteral("/halvory/history.csv"); }
    QString preferencesPath() const { return configHome() + QStringLiteral("/halvory/halvory.conf"); }
    QString autostartPath() const { return configHome() + QStringLiteral("/autostart/halvory.desktop"); }

    // Replaces the preference file with `values` (written as the program's store writes them).
    void writePreferences(const QVariantMap& values) const;
    QVariant preference(const QString& key) const;

    // Starts the program; `extraEnvironment` entries are "NAME=value".
    bool start(const QStringList& extraEnvironment = {});
    void stop();
    bool running() const { return process_.state() == QProcess::Running; }
    // The exit code once it ended by itself, -1 after a crash or while it runs.
    int exitCode() const {
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit
                   ? process_.exitCode()
                   : -1;
    }
    qint64 pid() const { return process_.processId(); }

    // Everything the program printed so far.
    QByteArray standardOutput();
    QByteArray standardError();

private:
    const HeadlessDesktop& desktop_;
    QString program_;
    QTemporaryDir home_;
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

// A mapped top-level window as xdotool reports it.
struct DesktopWindow {
    QString id;
    QString name;
    QRect frame;
};

// The visible windows of process `pid`, and the visible windows whose name matches `pattern`.
QList<DesktopWindow> visibleWindowsOf(const HeadlessDesktop& desktop, qint64 pid);
QList<DesktopWindow> visibleWindowsNamed(const HeadlessDesktop& desktop, const QString& pattern);

// One Notify call as a monitor on the bus saw it, with the id the server returned.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    int urgency = -1;
    QString soundName;
    std::optional<uint> returnedId;
};

// Reads the output of `dbus-monitor` watching Notify calls and method returns.
QList<NotifyCall> readNotifyCalls(const QString& monitorLog);

// What an end-to-end test case sets up once: a headless desktop with a monitor on its bus that
// records every Notify call, and the folder its screenshots go to. The helpers that check
// (xdotool) fail the running test as QVERIFY does.
class E2eFixture {
public:
    explicit E2eFixture(const QString& artifactsDir, HeadlessDesktop::Options options = {});
    ~E2eFixture();

    // Starts the desktop and the monitor. False with `error` set on failure; when the desktop did
    // not come up, `error` carries what its programs logged.
    bool start(QString* error);
    HeadlessDesktop& desktop() const { return *desktop_; }

    // Marks the start of a test: closes the bubbles earlier tests left (unless told not to: that
    // would start a server the bus starts on demand), counts the Notify calls.
    void init(bool closeBubbles = true);
    // After a test: a screenshot named after it when it failed.
    void cleanup() const;
    // The Notify calls since init().
    QList<NotifyCall> notifyCallsSinceInit() const;

    // Saves the screen as <artifacts>/<name>.png and, given `window`, that window alone, frame
    // included, as <name>-window.png.
    void shoot(const QString& name, const std::optional<DesktopWindow>& window = std::nullopt) const;
    // The bus name and object path of the menu the tray item exports; empty when no item is
    // registered.
    std::pair<QString, QString> exportedMenuAddress() const;
    // That menu's layout as a panel reads it (com.canonical.dbusmenu's GetLayout, as dbus-send
    // prints it); empty when no item is registered.
    QString exportedMenuLayout() const;
    // The id of the row labelled `label` in that layout; empty when there is none.
    QString exportedItemId(const QString& label) const;
    // Chooses the row labelled `label` as a panel does when it is clicked (no X server time); a
    // failure fails the running test.
    void clickExportedItem(const QString& label) const;
    // Runs xdotool with `arguments`; a failure fails the running test.
    void xdotool(const QStringList& arguments) const;

    // Asks `find` every 100 ms until it names a window or `timeoutMs` has passed.
    static std::optional<DesktopWindow> waitForWindow(const std::function<std::optional<DesktopWindow>()>& find,
                                                      int timeoutMs);
    // The first visible window whose name matches `pattern`, waited for up to `timeoutMs`.
    std::optional<DesktopWindow> waitForWindowNamed(const QString& pattern, int timeoutMs) const;
    // The first visible window of `pid` large enough to be a dialog, waited for up to `timeoutMs`.
    std::optional<DesktopWindow> waitForDialogOf(qint64 pid, int timeoutMs) const;

private:
    QString artifacts_;
    HeadlessDesktop::Options options_;
    std::unique_ptr<HeadlessDesktop> desktop_;
    QString monitorLog_;
    qsizetype callsBefore_ = 0;
};

// Ends `process` by its pid: SIGTERM, then a kill when it is still there after five seconds.
void endProcess(QProcess& process);

// Free space of "/" in decimal GB, as the program measures it.
double freeGBOfRoot();

class HeadlessDesktopSession;

// A home for the program in `session`, made the session user's, with preferences that bring a
// yellow warning at the first check (the yellow threshold far above the free space, red below
// it, start at login already dealt with); returns the session's environment pointed at it.
QProcessEnvironment appHomeWithYellowWarning(const HeadlessDesktopSession& session);

// Starts the program installed under `root` in `session`, in that home and a C.UTF-8 locale;
// returns its pid, or -1.
qint64 spawnInstalledWithYellowWarning(HeadlessDesktopSession& session, const QString& root);

// The bus name of the first tray item registered with the session's StatusNotifierWatcher, or empty.
QString registeredTrayItem(const HeadlessDesktopSession& session);

// Makes this build's Debian package as `make package` does (`cpack` with the build's
// configuration) and unpacks it into `root`, as a user's system would hold it. False with `error`
// set on failure.
bool unpackThisBuildsPackage(const QString& buildDir, const QString& cpack, const QString& root, QString* error);

// Unpacks this build's package below the session's work folder, where the session's user can
// read it, makes it the session's installed tree, and starts the session. Returns the unpacked root, or empty with
// `error` set.
QString startWithThisBuildsPackage(HeadlessDesktopSession& session, const QString& buildDir, const QString& cpack,
                                   QString* error);

// Both of the above: the session with this build's package (its root in `root`), then the program
// in it with a yellow warning at once. Its pid, or -1 with `error` set.
qint64 startInstalledWithYellowWarning(HeadlessDesktopSession& session, const QString& buildDir, const QString& cpack,
                                       QString* root, QString* error);

// For a test's cleanup(): after a failed test function, a screenshot
// `<artifacts>/<prefix>-failed-<function>.png` and the session's logs in the test's output.
void keepEvidenceOfFailure(const HeadlessDesktopSession& session, const QString& artifacts, const QString& prefix);

// The box around the pixels of `area` in the yellow of a warning's tray icon.
QRect warningYellowBox(const QImage& shot, const QRect& area);

// The box around the pixels of `area` in the green of the application icon.
QRect appIconGreen(const QImage& shot, const QRect& area);

// The box around the pixels of `area` that differ between two screenshots.
QRect changedBox(const QImage& a, const QImage& b, const QRect& area);

// How long a wait for the desktop may last, generous for a busy machine.
inline constexpr int kDesktopPatienceMs = 120000;

// Whether `ready` comes true within `ms`, asked every 100 ms. By the clock, not by a count of
// polls: a screenshot takes 50 ms on one machine and a second on another.
bool eventually(const std::function<bool()>& ready, int ms = kDesktopPatienceMs);

// `area` of the screen once two shots in a row show it alike: what moves there (a menu opening, a
// window fading in) has played out. Null when it still moved after `ms`; then the last two shots
// are kept as `<evidence>-a.png` and `-b.png`, and `why` says where they differ.
QImage settledPicture(const std::function<QImage()>& shoot, const QRect& area, int ms, const QString& evidence,
                      QString* why);

// The tray menu's rows, the figures by how they begin.
QStringList trayMenuRows();
// The labels of the newest menu layout that `host` fetched from the item at `item` (GetLayout of
// the root), as the log of a dbus-monitor shows the reply.
QStringList fetchedLabels(const QString& monitorLog, const QString& host, const QString& item);
// Whether `labels` are the menu's rows, in order.
bool everyRow(const QStringList& labels);

// Whether the cleanup window's texts (as CleanupWindowWatch reads them) have a size on every row.
bool allMeasured(const QJsonObject& texts);

// Parses a size as formatGB writes it ("81,4 GB", "150 GB"); NaN when it is none.
double parseShownGB(const QString& text);
