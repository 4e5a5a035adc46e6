// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <vector>

// A real desktop without a screen for end-to-end tests: Xvfb, a private session bus, a tray
// host (icewm's XEmbed tray, or xfce4-panel's StatusNotifierItem host) and a notification server
// (dunst). Every process is a child started by pid and ended by the destructor, also when a test
// fails.
class HeadlessDesktop {
public:
    enum class Panel { icewm, xfce };
    struct Options {
        bool trayHost = true;
        bool notifications = true;
        Panel panel = Panel::icewm;
        // Instead of a running dunst, the bus starts one at the first call to the name, as XFCE's
        // and MATE's servers are started (with `notifications`, it is started at once that way).
        bool notificationsOnDemand = false;
    };

    HeadlessDesktop();
    explicit HeadlessDesktop(Options options);
    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // Starts everything and waits until each part answers. False with `error` set on failure.
    bool start(QString* error);

    QString display() const { return display_; }
    QString sessionBusAddress() const { return busAddress_; }
    // A folder owned by this desktop: runtime dir, dunst config, screenshots.
    QString workDir() const { return dir_.path(); }
    // The environment for programs on this desktop (DISPLAY, bus, XDG_RUNTIME_DIR, NO_AT_BRIDGE).
    QProcessEnvironment environment() const;
    // Points this process at the desktop (for tests that talk to its bus or display themselves).
    void applyToThisProcess() const;

    // The notification server. stopNotifications() ends it (to test its absence).
    bool startNotifications(QString* error);
    void stopNotifications();
    // Closes every notification, then returns dunst's history (newest first).
    QJsonArray notificationHistory() const;
    // Invokes the default action of the newest notification, as a click on it would.
    bool invokeDefaultAction() const;

    // Runs a desktop tool (xdotool, import, dunstctl, ...) in this desktop's environment.
    // Returns its standard output; `ok` tells whether it exited with 0.
    QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr,
                       int timeoutMs = 10000) const;
    // Saves a screenshot of the whole screen as PNG.
    bool screenshot(const QString& path) const;

    // Starts a background process of the test's own (say dbus-monitor) on this desktop; it is
    // ended with the desktop. Returns its pid, or -1.
    pid_t spawn(const QString& program, const QStringList& arguments, const QString& stdoutFile = QString());

    // Writes to `path` the configuration of a private bus of `type` ("session" or "system") that
    // listens on `listenAddress`: no service activation (but for the services described in
    // `serviceDir`, when given), any name may be owned, all traffic watched. The text is
    // scripts/private-bus.conf, which the desktop script uses too.
    static bool writeBusConfig(const QString& path, const QString& type, const QString& listenAddress,
                               const QString& serviceDir = QString());

private:
    pid_t launch(const QString& program, const QStringList& arguments, const QString& stdoutFile = QString());
    void end(pid_t pid);
    bool waitFor(const std::function<bool()>& ready, int timeoutMs) const;
    bool busNameOwned(const QString& name) const;
    bool writeDunstConfig(QString* path) const;
    bool startXfcePanel(QString* error);

    Options options_;
    QTemporaryDir dir_;
    QString display_;
    QString busAddress_;
    pid_t xvfb_ = -1;
    pid_t bus_ = -1;
    pid_t trayHost_ = -1;
    pid_t xfconfd_ = -1;
    pid_t dunst_ = -1;
    std::vector<pid_t> extra_;
};
