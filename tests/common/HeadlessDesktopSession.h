// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;

// A whole desktop session without a screen, run as an ordinary user: sway with swaybar and mako
// on Wayland, GNOME Shell with its AppIndicator extension on Xvfb or on Wayland, or KDE Plasma
// (kwin and plasmashell) on Xvfb or on Wayland. sway refuses to run as root and GNOME and Plasma expect a user's
// session, so when the tests run as root every process of the session (its buses, the shell, the program, and the tools
// that talk to them) runs as nobody. Every process is a child ended by pid with the session, also when a test fails.
class HeadlessDesktopSession {
public:
    enum class Kind { sway, gnome, plasma, gnomeWayland, plasmaWayland };

    explicit HeadlessDesktopSession(Kind kind);
    ~HeadlessDesktopSession();
    HeadlessDesktopSession(const HeadlessDesktopSession&) = delete;
    HeadlessDesktopSession& operator=(const HeadlessDesktopSession&) = delete;

    // Starts everything and waits until each part answers. False with `error` set (and the
    // session's logs appended) on failure.
    bool start(QString* error);

    QString workDir() const { return dir_.path(); }
    // The environment of programs on this desktop (bus, runtime folder, display, QT_QPA_PLATFORM).
    QProcessEnvironment environment() const;
    // A tree that holds programs as the system does (an unpacked package, say): its usr/bin comes
    // first on the PATH, and its usr/share first where applications and icons are looked up. The
    // desktops load a launcher only when its program is on the PATH. Set before start().
    void setInstalledTree(const QString& root) { installedTree_ = root; }
    // KWin on Wayland: the helpers that give input, ask for launch tokens (`waylandTool`, which a
    // launcher entry of the session grants KWin's fake input and window management; one copy of it
    // holds a pointing device for the whole session) and take screenshots (`screenshotTool`). Set
    // before start().
    void setKWinTools(const QString& waylandTool, const QString& screenshotTool) {
        waylandTool_ = waylandTool;
        screenshotTool_ = screenshotTool;
    }
    // A new empty folder in the work folder that the session's user owns (a home, say).
    QString userFolder(const QString& name) const;

    // Starts `program` as the session's user in `env`; its output goes to `logName` in the work
    // folder. Returns its pid, or -1; it is ended with the session or by end().
    qint64 spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                 const QString& logName);
    void end(qint64 pid);
    bool running(qint64 pid) const;

    // Runs a tool (swaymsg, grim, makoctl, gdbus, ...) as the session's user on this desktop and
    // returns its standard output; `ok` tells whether it exited with 0.
    QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr,
                       int timeoutMs = 15000) const;
    bool busNameOwned(const QString& name) const;
    bool screenshot(const QString& path) const;
    // A click with `button` (1 left, 3 right) at `at` on the screen, and a key ("Escape",
    // "Return"), as a user gives them; on X11 through xdotool, on GNOME's Wayland through the
    // shell's virtual devices, on KWin's through its fake input.
    bool click(QPoint at, int button = 1) const;
    bool key(const QString& name) const;
    // The title of the window with the keyboard focus (Wayland sessions of GNOME and Plasma).
    QString focusedWindowTitle() const;
    // GNOME on Wayland: runs JavaScript in the shell (opened by the session's test extension) and
    // returns its result as JSON text; `ok` tells whether it ran.
    QString shellEval(const QString& script, bool* ok = nullptr) const;
    // Plasma on Wayland: runs a KWin script and returns the lines it printed.
    QStringList kwinScript(const QString& script) const;
    // What the session's programs logged, for a failure message.
    QString logs() const;

private:
    QStringList asUser(const QString& program, const QStringList& arguments) const;
    bool startBus(const QString& type, const QString& serviceDir, QString* address, QString* error);
    bool startSway(QString* error);
    bool startXvfb(QString* error);
    bool startGnome(QString* error);
    bool startPlasma(QString* error);
    bool startGnomeShell(const QStringList& arguments, const QProcessEnvironment& env, QString* error);
    bool startKWinWayland(QString* error);
    bool wayland() const;

    Kind kind_;
    QTemporaryDir dir_;
    QString busAddress_;
    QString systemBusAddress_;
    QString display_;
    QString installedTree_;
    QString waylandDisplay_;
    QString swaySocket_;
    QString waylandTool_;
    QString screenshotTool_;
    mutable int scripts_ = 0;
    std::vector<std::unique_ptr<QProcess>> processes_;
};
