// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HeadlessDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds a private desktop out of child processes: an Xvfb display, a session bus, and on request
// a tray host (icewm or xfce4-panel) and the dunst notification server. start() goes in that order
// because each step supplies what the next needs: the display name and bus address are read from
// pipes, kept as members and passed on by environment(). Readiness is then polled with waitFor(),
// by asking the X server or the bus. Configurations, logs and the runtime folder live in one
// temporary folder, and the destructor ends the processes in reverse order. Tools run later
// through runTool(), launch() and spawn() get the same environment.
extern char** environ;

namespace {

// Spawns `program` with its standard output on `outFd` and, when `extraFd` >= 0, that descriptor
// as fd 3 of the child. The child dies with us (PR_SET_PDEATHSIG), so a crashed test leaves no
// desktop behind. Everything the child needs is prepared before fork.
pid_t forkExec(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int outFd,
               int errFd, int extraFd) {
    // The lookup happens before fork, so a missing program is reported as -1, the same value a
    // failed fork gives.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return -1;
    std::vector<QByteArray> argStore{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        argStore.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // execve wants plain pointers with a null at the end. The byte arrays own the text and must
    // stay alive and unchanged until then.
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString& entry : env.toStringList())
        envStore.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Taken before fork so the child can tell whether its parent is still the same process.
    const pid_t parent = getpid();

    // From here to execve the child makes only system calls. Another thread may have held the heap
    // lock at the moment of fork, and an allocation in the child could then wait for ever.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Linux ties this signal to the thread that forked, not to the whole process, so a desktop
    // must be started from a thread that outlives it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
    // reveals that case.
    if (getppid() != parent)
        _exit(127);
    // The child leads a process group of its own, so end() can signal it together with whatever it
    // starts.
    setpgid(0, 0);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // dup2 of a descriptor onto itself changes nothing and would leave close-on-exec set, so the
    // flag is cleared by hand. In the other case the copy made by dup2 starts without the flag.
    if (extraFd == 3)
        fcntl(3, F_SETFD, 0);
    else if (extraFd >= 0)
        dup2(extraFd, 3);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    // Drops the originals of the copied descriptors and whatever else was inherited, keeping fd 3
    // only when it was asked for.
    for (int fd = extraFd >= 0 ? 4 : 3; fd < 1024; ++fd)
        close(fd);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output that were
    // copied from the parent.
    _exit(127);
}

// Reads one line from `fd` within `timeoutMs`.
QByteArray readLine(int fd, int timeoutMs) {
    QByteArray line;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        // Covers both a timeout and a poll interrupted by a signal; the deadline in the loop
        // condition decides whether to go on.
        if (ready <= 0)
            continue;
        char c;
        // One byte at a time, so nothing after the newline is taken from the pipe.
        const ssize_t n = read(fd, &c, 1);
        // Zero means that every write end is closed, usually because the child died, so there is
        // no point in waiting out the deadline.
        if (n <= 0)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

// A tray host announces itself by owning this X selection, where S0 stands for screen 0. A display
// that cannot be opened counts as having no tray yet, which lets waitFor() try again.
bool traySelectionOwned(const QString& display) {
    Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    const Atom tray = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    const bool owned = XGetSelectionOwner(x, tray) != None;
    XCloseDisplay(x);
    return owned;
}

// A timeout of 0 keeps a notification on screen until something closes it, so a slow test can
// still act on it.
const char* kDunstConfig = R"([global]
    monitor = 0
    follow = none
    history_length = 100
    idle_threshold = 0
    show_age_threshold = -1
    mouse_left_click = do_action, close_current
    mouse_right_click = close_current
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
)";

} // namespace

HeadlessDesktop::HeadlessDesktop() : HeadlessDesktop(Options{}) {}

HeadlessDesktop::HeadlessDesktop(Options options) : options_(options) {}

// Clients go before the servers they are connected to: the latest spawned program first, the bus
// and the X server last.
HeadlessDesktop::~HeadlessDesktop() {
    for (auto it = extra_.rbegin(); it != extra_.rend(); ++it)
        end(*it);
    end(dunst_);
    end(trayHost_);
    end(xfconfd_);
    end(bus_);
    end(xvfb_);
}

pid_t HeadlessDesktop::launch(const QString& program, const QStringList& arguments, const QString& stdoutFile) {
    // The log is named after the program without its folder and opened for appending, so a second
    // launch adds to the same file.
    const QString log = dir_.filePath(QFileInfo(program).fileName() + QStringLiteral(".log"));
    const int err = open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Without a file of its own, standard output shares the log with standard error; dup keeps one
    // file position for both, so neither overwrites the other.
    const int out = stdoutFile.isEmpty() ? dup(err)
                                         : open(QFile::encodeName(stdoutFile).constData(),
                                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = forkExec(program, arguments, environment(), out, err, -1);
    // The child holds its own copies by now, or was never started, so ours can go in either case.
    close(out);
    close(err);
    return pid;
}

void HeadlessDesktop::end(pid_t pid) {
    // This guard matters beyond unused members: kill with pid 0 signals our own process group, and
    // with -1 every process we may signal.
    if (pid <= 0)
        return;
    // The group first, then the process itself, in case the child has not yet reached setpgid and
    // the group does not exist.
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, for example because it was reaped
        // elsewhere.
        if (done == pid || (done < 0 && errno == ECHILD))
            return;
        QThread::msleep(20);
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // May block without a limit, because SIGKILL cannot be caught or ignored. It also reaps the
    // child, so no zombie stays.
    waitpid(pid, nullptr, 0);
}

bool HeadlessDesktop::waitFor(const std::function<bool()>& ready, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (ready())
            return true;
        QThread::msleep(50);
    }
    // One last look, for a condition that came true during the final sleep.
    return ready();
}

// The result depends on how far start() has come: until display_ and busAddress_ are filled, the
// values of the surrounding session remain in it.
QProcessEnvironment HeadlessDesktop::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With a Wayland display or a preset Qt platform in the environment, programs could bypass the
    // Xvfb display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!display_.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display_);
    if (!busAddress_.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return env;
}

// Useful only after start() has succeeded, and before this process opens its display or session
// bus, since existing connections do not change. Unlike environment(), it leaves WAYLAND_DISPLAY
// and QT_QPA_PLATFORM as they are.
void HeadlessDesktop::applyToThisProcess() const {
    qputenv("DISPLAY", display_.toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath(QStringLiteral("runtime"))));
    qputenv("NO_AT_BRIDGE", "1");
}

// On failure the processes already started keep running until the destructor ends them; the reason
// goes to `error` when that is not null.
bool HeadlessDesktop::start(QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    // A runtime folder has to belong to its user alone, and programs may complain about or reject
    // one with wider permissions.
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Xvfb picks a free display itself and names it on fd 3 once it accepts clients.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(QStringLiteral("pipe failed"));
    {
        const int err = open(QFile::encodeName(dir_.filePath(QStringLiteral("Xvfb.log"))).constData(),
                             O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        xvfb_ =
            forkExec(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      // Without it the server resets whenever its last client (a probe) leaves.
                      QStringLiteral("-noreset")},
                     QProcessEnvironment::systemEnvironment(), err, err, pipeFds[1]);
        close(err);
    }
    // Our write end must be closed before reading. Otherwise the pipe would never end if Xvfb
    // died, and readLine() would wait its full 15 seconds.
    close(pipeFds[1]);
    const QByteArray number = readLine(pipeFds[0], 15000).trimmed();
    close(pipeFds[0]);
    if (xvfb_ < 0 || number.isEmpty())
        return fail(QStringLiteral("Xvfb did not start"));
    // Xvfb writes only the number, so "99" becomes the display name ":99".
    display_ = QStringLiteral(":") + QString::fromLatin1(number);

    // A bus of our own, without service activation unless the notification server is to be
    // started on demand, so nothing else starts behind the test's back.
    QString serviceDir;
    if (options_.notificationsOnDemand) {
        serviceDir = dir_.filePath(QStringLiteral("services"));
        QString dunstConfig;
        if (!writeDunstConfig(&dunstConfig) || !QDir(dir_.path()).mkpath(QStringLiteral("services")))
            return fail(QStringLiteral("cannot write the dunst configuration"));
        QFile service(serviceDir + QStringLiteral("/org.freedesktop.Notifications.service"));
        // The bus runs this Exec line when someone first addresses the name, so it needs full
        // paths to dunst and to its configuration.
        const QByteArray text = "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" +
                                QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("dunst"))) +
                                " -config " + QFile::encodeName(dunstConfig) + "\n";
        if (!service.open(QIODevice::WriteOnly) || service.write(text) != text.size())
            return fail(QStringLiteral("cannot write the notification service file"));
    }
    const QString busConfig = dir_.filePath(QStringLiteral("bus.conf"));
    // With unix:dir= the daemon creates a socket under a name it picks in that folder, which is
    // why the real address has to be read back below.
    if (!writeBusConfig(busConfig, QStringLiteral("session"), QStringLiteral("unix:dir=") + dir_.path(), serviceDir))
        return fail(QStringLiteral("cannot write the bus configuration"));
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(QStringLiteral("pipe failed"));
    {
        const int err = open(QFile::encodeName(dir_.filePath(QStringLiteral("dbus-daemon.log"))).constData(),
                             O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // What it starts on demand runs on this desktop.
        QProcessEnvironment env = environment();
        // busAddress_ is still empty, so environment() has kept the address of the surrounding
        // session's bus; services started from here must not find it.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        bus_ = forkExec(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + busConfig, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=3")},
                        env, err, err, pipeFds[1]);
        close(err);
    }
    close(pipeFds[1]);
    busAddress_ = QString::fromLatin1(readLine(pipeFds[0], 15000).trimmed());
    close(pipeFds[0]);
    if (bus_ < 0 || busAddress_.isEmpty())
        return fail(QStringLiteral("dbus-daemon did not start"));

    if (options_.trayHost && options_.panel == Panel::xfce) {
        if (!startXfcePanel(error))
            return false;
    } else if (options_.trayHost) {
        // icewm reads its preferences from HOME; give it an empty one.
        QProcessEnvironment env = environment();
        QDir(dir_.path()).mkpath(QStringLiteral("wm-home"));
        env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("wm-home")));
        const int err = open(QFile::encodeName(dir_.filePath(QStringLiteral("icewm.log"))).constData(),
                             O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        trayHost_ = forkExec(QStringLiteral("icewm"), {}, env, err, err, -1);
        close(err);
        // A running icewm is not enough: an icon can dock only once the tray selection has an
        // owner.
        if (trayHost_ < 0 || !waitFor([this] { return traySelectionOwned(display_); }, 60000))
            return fail(QStringLiteral("icewm did not claim the system tray"));
    }
    // Comes last because dunst needs both the display and the bus.
    if (options_.notifications && !startNotifications(error))
        return false;
    return true;
}

bool HeadlessDesktop::writeDunstConfig(QString* path) const {
    *path = dir_.filePath(QStringLiteral("dunstrc"));
    QFile file(*path);
    const qint64 size = qint64(qstrlen(kDunstConfig));
    return file.open(QIODevice::WriteOnly) && file.write(kDunstConfig, size) == size;
}

bool HeadlessDesktop::busNameOwned(const QString& name) const {
    // The object's address makes the connection name differ between desktops that exist at the
    // same time in one process.
    const QString connection = QStringLiteral("halvory-test-%1").arg(reinterpret_cast<quintptr>(this));
    bool owned = false;
    {
        // A connection of its own to this bus, because the session bus of the test process may be
        // a different one. The inner block ends the object's life before the connection is dropped
        // by name, as Qt requires for it to close.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, connection);
        owned = bus.interface()->isServiceRegistered(name).value();
    }
    QDBusConnection::disconnectFromBus(connection);
    return owned;
}

bool HeadlessDesktop::startNotifications(QString* error) {
    // A second call does nothing while a dunst launched here is recorded; stopNotifications()
    // clears that record.
    if (dunst_ > 0)
        return true;
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // On this path dunst_ is not set: the server is a child of the bus, not ours. The result of
    // dbus-send is not looked at either, since the wait below decides.
    if (options_.notificationsOnDemand) {
        // As the first Notify would: the bus starts the server.
        runTool(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.StartServiceByName"), QStringLiteral("string:") + service,
                 QStringLiteral("uint32:0")},
                nullptr, 30000);
    } else {
        QString config;
        if (!writeDunstConfig(&config)) {
            if (error)
                *error = QStringLiteral("cannot write the dunst configuration");
            return false;
        }
        dunst_ = launch(QStringLiteral("dunst"), {QStringLiteral("-config"), config});
    }
    const bool up = waitFor([&] { return busNameOwned(service); }, 60000);
    if (!up && error)
        *error = QStringLiteral("dunst did not take org.freedesktop.Notifications");
    return up;
}

// xfce4-panel keeps its settings in xfconfd, which a session bus would start for it; this bus
// starts nothing, so it is started here. No window manager runs beside it.
bool HeadlessDesktop::startXfcePanel(QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString xfconfd;
    // The folder below /usr/lib depends on the machine type, for example x86_64-linux-gnu, so each
    // one is tried. If several hold the program, the last one listed is used.
    for (const QString& lib : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(QStringLiteral("/usr/lib/%1/xfce4/xfconf/xfconfd").arg(lib)).isExecutable())
            xfconfd = QStringLiteral("/usr/lib/%1/xfce4/xfconf/xfconfd").arg(lib);
    if (xfconfd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty())
        return fail(QStringLiteral("xfce4-panel is not installed: run scripts/install-deps.sh"));
    QProcessEnvironment env = environment();
    QDir(dir_.path()).mkpath(QStringLiteral("panel-home/.config"));
    // An empty home keeps the user's own panel settings out of the test and the test's changes out
    // of the user's files.
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("panel-home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("panel-home/.config")));
    const int err = open(QFile::encodeName(dir_.filePath(QStringLiteral("xfce4-panel.log"))).constData(),
                         O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    xfconfd_ = forkExec(xfconfd, {}, env, err, err, -1);
    // The panel reads its settings over the bus, so the name must be taken before the panel
    // starts.
    if (xfconfd_ < 0 || !waitFor([this] { return busNameOwned(QStringLiteral("org.xfce.Xfconf")); }, 60000)) {
        close(err);
        return fail(QStringLiteral("xfconfd did not start"));
    }
    // The option stops the panel from waiting for a window manager, which this desktop does not
    // have.
    trayHost_ = forkExec(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")}, env, err, err, -1);
    close(err);
    // Qt takes the StatusNotifierItem path once a host has registered with the watcher.
    const auto hostRegistered = [this] {
        const QString connection = QStringLiteral("halvory-test-host-%1").arg(reinterpret_cast<quintptr>(this));
        bool registered = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, connection);
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
            const QDBusMessage answer = bus.call(get, QDBus::Block, 5000);
            // Until the watcher exists the call returns an error, which counts as "not yet" and is
            // asked again. The property arrives wrapped in a D-Bus variant, so it is unwrapped
            // before the conversion.
            registered = answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
                         answer.arguments().first().value<QDBusVariant>().variant().toBool();
        }
        QDBusConnection::disconnectFromBus(connection);
        return registered;
    };
    if (trayHost_ < 0 || !waitFor(hostRegistered, 90000))
        return fail(QStringLiteral("xfce4-panel did not register a StatusNotifierItem host"));
    return true;
}

void HeadlessDesktop::stopNotifications() {
    end(dunst_);
    // Lets startNotifications() launch a new server, and keeps the destructor from signalling a
    // pid that may belong to another process by then.
    dunst_ = -1;
}

QByteArray HeadlessDesktop::runTool(const QString& program, const QStringList& arguments, bool* ok,
                                    int timeoutMs) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // Each of the two waits may use the full timeout, so a call can take up to twice that long.
    const bool finished = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    // Only a normal exit with status 0 counts as success. The output is returned in any case, so
    // callers that need certainty must pass `ok`.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

QJsonArray HeadlessDesktop::notificationHistory() const {
    // dunst moves a notification to its history only when it is closed, so those still showing are
    // closed first. Reading the history therefore clears the screen, and invokeDefaultAction() has
    // to come before it.
    runTool(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    const QByteArray json = runTool(QStringLiteral("dunstctl"), {QStringLiteral("history")});
    // dunstctl wraps every value as {"type": ..., "data": ...}; unwrap to plain members.
    QJsonArray result;
    const QJsonArray outer = QJsonDocument::fromJson(json).object().value(QStringLiteral("data")).toArray();
    // The entries sit one array deeper than the outer "data". Output that is not valid JSON ends
    // up as an empty list here, not as an error.
    const QJsonArray entries = outer.isEmpty() ? QJsonArray() : outer.first().toArray();
    for (const QJsonValue& entry : entries) {
        QJsonObject plain;
        const QJsonObject wrapped = entry.toObject();
        // {"summary": {"type": "string", "data": "Low"}} becomes {"summary": "Low"}.
        for (auto it = wrapped.begin(); it != wrapped.end(); ++it)
            plain.insert(it.key(), it.value().toObject().value(QStringLiteral("data")));
        result.append(plain);
    }
    return result;
}

bool HeadlessDesktop::invokeDefaultAction() const {
    bool ok = false;
    // Position 0 is the topmost notification on display, so one must be showing when this is
    // called.
    runTool(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")}, &ok);
    return ok;
}

bool HeadlessDesktop::screenshot(const QString& path) const {
    bool ok = false;
    runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, &ok, 30000);
    // The exit status alone is not relied on: the picture must also exist at the path. One left
    // there by an earlier call would satisfy that part.
    return ok && QFileInfo::exists(path);
}

pid_t HeadlessDesktop::spawn(const QString& program, const QStringList& arguments, const QString& stdoutFile) {
    const pid_t pid = launch(program, arguments, stdoutFile);
    // Only programs started through here are remembered for the destructor; a caller of launch()
    // keeps the pid itself, as startNotifications() does.
    if (pid > 0)
        extra_.push_back(pid);
    return pid;
}

bool HeadlessDesktop::writeBusConfig(const QString& path, const QString& type, const QString& listenAddress,
                                     const QString& serviceDir) {
    // The template's path is fixed at compile time through a macro that must expand to a string
    // literal.
    QFile source(QStringLiteral(HALVORY_BUS_CONFIG));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = source.readAll().replace("@TYPE@", type.toUtf8()).replace("@LISTEN@", listenAddress.toUtf8());
    // The folder goes in just before the closing tag and is escaped because the file is XML: a "&"
    // in the path would otherwise break it.
    if (!serviceDir.isEmpty())
        text.replace("</busconfig>",
                     "  <servicedir>" + serviceDir.toHtmlEscaped().toUtf8() + "</servicedir>\n</busconfig>");
    QFile file(path);
    // Comparing the count with the size also catches a write that stopped short.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
