// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HeadlessDesktopSession.h"

#include "HeadlessDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user the session runs as when the tests run as root.
constexpr uid_t kNobody = 65534;

// The effective user decides, as that is what the kernel checks for chown() and what setpriv needs
// to change user. giveToUser() and asUser() both ask here, so folders and processes get the same
// owner.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Polls about every 100 ms, so a part that is ready early costs little of its timeout. The
// deadline is checked between calls and does not cut one short: with a `ready` that runs a tool,
// the wait can exceed `timeoutMs` by the length of that call.
bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (ready())
            return true;
        QThread::msleep(100);
    }
    // One last look after the deadline: the part may have become ready during the final sleep, and
    // a timeout of 0 still gets one check.
    return ready();
}

// Does nothing unless the tests run as root, since the session then runs as the user who made the
// folders. It changes the one path given and not what lies below it, so parent folders made along
// the way need a call of their own. A failure is a warning here; it shows later as a process that
// cannot write.
void giveToUser(const QString& path) {
    if (runningAsRoot() && ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        qWarning("cannot hand %s to the session's user", qPrintable(path));
}

// The child leads a process group of its own, ended as a whole, and dies with the test.
void detachAsChild() {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// sway's default answer to an activation request with a valid token is to mark the window
// urgent; "focus" gives it the focus, as GNOME and KDE do.
const char* kSwayConfig = R"(output HEADLESS-1 resolution 1280x800
xwayland disable
focus_on_window_activation focus
bar {
    position top
    tray_output *
}
exec mako
)";

} // namespace

// Only notes which desktop is wanted; processes and buses come with start(), so an object that was
// never started has an empty list to end.
HeadlessDesktopSession::HeadlessDesktopSession(Kind kind) : kind_(kind) {}

// Ends the processes in the reverse order of their start, so the shell goes before the bus it
// talks to, and the bus before the X server. The sweep through /proc comes after that, because
// services lose their parent, and become children of this process, only once their bus is gone.
HeadlessDesktopSession::~HeadlessDesktopSession() {
    // An ended process has no pid any more (0, which kill() would take as our own group).
    while (!processes_.empty()) {
        // Both branches shorten the list, which is what ends the loop: an ended process is dropped
        // here, and end() erases the entry whose pid it is given.
        if (processes_.back()->state() == QProcess::NotRunning)
            processes_.pop_back();
        else
            end(processes_.back()->processId());
    }
    // What the buses started on demand became ours when they lost their parent.
    const QString self = QString::number(::getpid());
    // The folders in /proc that are named by a number are processes. Only the parent pid is
    // compared, so a child that the test started by other means and that still runs is killed as
    // well.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process can vanish between the listing and this read; its file then does not open and
        // it is passed over.
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const QByteArray text = stat.readAll();
        // For "812 (my app) S 431 ..." the text after the bracket and its blank is "S 431 ...", so
        // fields[0] is the state and fields[1] the parent, 431. Splitting the whole line would be
        // thrown off by the blank in the name.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

// Returns the program first and its arguments after it, so callers start first() with mid(1). As
// root, asUser("sway", {"-c", conf}) becomes setpriv with its options, then sway's full path, "-c"
// and conf. setpriv replaces itself with the program, so the pid that QProcess reports stays valid
// for end() and running().
QStringList HeadlessDesktopSession::asUser(const QString& program, const QStringList& arguments) const {
    // Looked up in this process's PATH, not in the one that environment() builds. A name that is
    // not found there is passed on unchanged.
    const QString path = QStandardPaths::findExecutable(program);
    const QString resolved = path.isEmpty() ? program : path;
    if (!runningAsRoot())
        return QStringList{resolved} + arguments;
    // setpriv clears the parent-death signal with the change of user; it sets it again.
    return QStringList{QStringLiteral("setpriv"),
                       QStringLiteral("--reuid=%1").arg(kNobody),
                       QStringLiteral("--regid=%1").arg(kNobody),
                       QStringLiteral("--clear-groups"),
                       QStringLiteral("--pdeathsig=TERM"),
                       resolved} +
           arguments;
}

// Creates missing parent folders too, but hands over only the last one: after
// userFolder("home/.config"), "home" still belongs to root until start() gives it away. An
// existing folder is fine, so the call can be repeated to get the path.
QString HeadlessDesktopSession::userFolder(const QString& name) const {
    const QString path = dir_.filePath(name);
    QDir().mkpath(path);
    giveToUser(path);
    return path;
}

// Built anew at each call from what is known by then: the addresses, the display and the sockets
// are empty until their start step fills them in. A process keeps the environment it was started
// with, which is why start() brings the parts up in a fixed order.
QProcessEnvironment HeadlessDesktopSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These would lead programs to the desktop the tests were started from. They come back below
    // with this session's values, as far as the kind of desktop has them and they are known.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SYSTEM_BUS_ADDRESS", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    // Settings and caches land in the temporary folder, so a run neither reads nor changes those
    // of the person running the tests.
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (!busAddress_.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    // The installed tree goes in front, so its desktop files, icons and programs win over those of
    // the system. With "/tmp/tree", XDG_DATA_DIRS becomes
    // "/tmp/tree/usr/share:/usr/local/share:/usr/share" and PATH begins with "/tmp/tree/usr/bin:".
    // The system's folders must stay in the list, as the desktop itself finds its data there.
    if (!installedTree_.isEmpty()) {
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   installedTree_ + QStringLiteral("/usr/share:/usr/local/share:/usr/share"));
        env.insert(QStringLiteral("PATH"),
                   installedTree_ + QStringLiteral("/usr/bin:") + env.value(QStringLiteral("PATH")));
    }
    if (kind_ == Kind::sway) {
        // Replaces a platform inherited from the test run, so Qt programs open their windows on
        // this desktop. The X11 kinds set xcb below for the same reason.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        if (!waylandDisplay_.isEmpty())
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
        if (!swaySocket_.isEmpty())
            env.insert(QStringLiteral("SWAYSOCK"), swaySocket_);
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        if (kind_ == Kind::plasma) {
            // Programs read these three to recognise a Plasma session and choose their KDE
            // integration, so they have to agree with one another.
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
            env.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
            env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        } else {
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        }
        if (!display_.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display_);
        if (!systemBusAddress_.isEmpty())
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusAddress_);
    }
    return env;
}

// Starts a long-running process and keeps it in `processes_` until end() or the destructor. A pid
// means that the command was executed, not that it is ready to serve: as root, that command is
// setpriv, which has yet to run the program. Callers therefore poll for a sign of life, such as a
// socket or a bus name. On failure the result is -1 and nothing is kept.
qint64 HeadlessDesktopSession::spawn(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& env, const QString& logName) {
    auto process = std::make_unique<QProcess>();
    const QStringList command = asUser(program, arguments);
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(dir_.path());
    process->setStandardInputFile(QProcess::nullDevice());
    // Output and errors share one file. Both are opened for appending, so neither stream
    // overwrites the other's lines. A name ending in ".log" makes the file part of logs().
    process->setStandardOutputFile(dir_.filePath(logName), QIODevice::Append);
    process->setStandardErrorFile(dir_.filePath(logName), QIODevice::Append);
    // Runs in the child between fork and exec. The process group it creates has the child's pid as
    // its number, which end() relies on when it signals the negative pid.
    process->setChildProcessModifier(detachAsChild);
    process->start();
    if (!process->waitForStarted(10000))
        return -1;
    const qint64 pid = process->processId();
    processes_.push_back(std::move(process));
    return pid;
}

// Asks the whole process group to stop, waits up to 5 seconds, then kills it. Helpers that the
// process started in its group, such as a bar started by the compositor, go with it. A pid that is
// not in the list is ignored; so is that of a process that ended by itself, whose entry now
// reports 0 and stays until the destructor drops it.
void HeadlessDesktopSession::end(qint64 pid) {
    // Lets callers pass on the -1 of a failed spawn(). A 0 must not get through either: it would
    // match the entry of a process that has already ended.
    if (pid <= 0)
        return;
    for (auto it = processes_.begin(); it != processes_.end(); ++it) {
        QProcess& process = **it;
        if (process.processId() != pid)
            continue;
        if (process.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(pid), SIGTERM);
            if (!process.waitForFinished(5000)) {
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
                process.waitForFinished(3000);
            }
        }
        // Erasing makes the iterator invalid, so the loop has to be left at once.
        processes_.erase(it);
        return;
    }
}

// False for a pid that spawn() never gave out, and for a process that has ended, since its entry
// no longer reports that pid.
bool HeadlessDesktopSession::running(qint64 pid) const {
    for (const auto& process : processes_)
        if (process->processId() == pid)
            return process->state() == QProcess::Running;
    return false;
}

// Runs a tool to its end and returns its standard output, also when it failed, so callers that
// care must look at `ok`. The process is local and never enters `processes_`. The timeout applies
// to the start and to the run separately, so a call can take about twice `timeoutMs`.
QByteArray HeadlessDesktopSession::runTool(const QString& program, const QStringList& arguments, bool* ok,
                                           int timeoutMs) const {
    QProcess process;
    const QStringList command = asUser(program, arguments);
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(dir_.path());
    process.setChildProcessModifier(detachAsChild);
    process.start(command.first(), command.mid(1));
    const bool finished = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
    // A tool that hangs is killed and then waited for, so that no running process is left when the
    // QProcess goes out of scope.
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// NameHasOwner only asks: unlike a call to the name itself, it does not make the bus start a
// service, so polling leaves the desktop as it is. If dbus-send fails, its output lacks the text
// and the name counts as not owned.
bool HeadlessDesktopSession::busNameOwned(const QString& name) const {
    return runTool(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name})
        .contains("boolean true");
}

bool HeadlessDesktopSession::screenshot(const QString& path) const {
    // Written by the session's user into its own folder, then copied out.
    const QString own = dir_.filePath(QStringLiteral("shot.png"));
    // Removes the picture of an earlier call, so that what gets copied is from this one.
    QFile::remove(own);
    bool ok = false;
    if (kind_ == Kind::sway)
        runTool(QStringLiteral("grim"), {own}, &ok, 30000);
    else
        runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), own}, &ok, 30000);
    // QFile::copy() refuses to overwrite, so the old file must go first. As this happens before
    // `ok` is looked at, a failed capture leaves no outdated picture at `path`.
    QFile::remove(path);
    return ok && QFile::copy(own, path);
}

// The last 3000 bytes of each log, where the reason for a failure tends to be, keep the error
// message of start() readable. The bus output goes to files ending in ".address" and is not
// included.
QString HeadlessDesktopSession::logs() const {
    QString text;
    for (const QString& name : QDir(dir_.path()).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(dir_.filePath(name));
        // Both values go into one arg() call, which replaces the markers in a single pass: a "%1"
        // or "%2" inside a log stays as it is.
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n--- %1 ---\n%2").arg(name, QString::fromLocal8Bit(file.readAll().right(3000)));
    }
    return text;
}

bool HeadlessDesktopSession::start(QString* error) {
    QString why;
    // Services the buses start outlive them; as their reaper the session can end them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // From here on `up` carries the result: each chain below stops at the first step that fails,
    // and that step leaves its message in `why`.
    bool up = dir_.isValid();
    if (up) {
        // The session's user owns its folders; the runtime folder is private, as the standard asks.
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        giveToUser(dir_.path());
        userFolder(QStringLiteral("home/.config"));
        // mkpath() made this folder on the way to .config, so it has to be handed over separately
        // for programs to create files directly in their home.
        giveToUser(dir_.filePath(QStringLiteral("home")));
        ::chmod(QFile::encodeName(userFolder(QStringLiteral("runtime"))).constData(), 0700);
    }
    if (kind_ == Kind::sway) {
        // The bus comes first because sway, and the swaybar and mako it starts, find the bus
        // through the environment they inherit.
        up = up && startBus(QStringLiteral("session"), QString(), &busAddress_, &why) && startSway(&why);
    } else if (kind_ == Kind::plasma) {
        // The bus starts Plasma's own services on demand (the activity manager, kded with the
        // tray's watcher, global shortcuts), but no notification server: plasmashell is that.
        const QString services = dir_.filePath(QStringLiteral("services"));
        // The bus can start only what is described in the folder it is given, so copying a chosen
        // few files here is what limits it.
        QDir().mkpath(services);
        for (const QFileInfo& file : QDir(QStringLiteral("/usr/share/dbus-1/services"))
                                         .entryInfoList({QStringLiteral("org.kde.*.service")}, QDir::Files))
            if (file.fileName() != QLatin1String("org.kde.plasma.Notifications.service"))
                QFile::copy(file.filePath(), services + QLatin1Char('/') + file.fileName());
        // The display comes before the bus: services started on demand inherit the bus's
        // environment, and DISPLAY is in it only once startXvfb() has set `display_`.
        up = up && startXvfb(&why) && startBus(QStringLiteral("session"), services, &busAddress_, &why) &&
             startPlasma(&why);
    } else {
        // The bus starts the settings store and the shell's own helpers on demand, nothing else
        // (no other notification server, which would take the name before the shell's own).
        const QString services = dir_.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        for (const QFileInfo& file :
             QDir(QStringLiteral("/usr/share/dbus-1/services"))
                 .entryInfoList({QStringLiteral("ca.desrt.dconf.service"), QStringLiteral("org.gnome.Shell.*.service")},
                                QDir::Files))
            QFile::copy(file.filePath(), services + QLatin1Char('/') + file.fileName());
        // Each step needs the ones before it: the session bus hands DISPLAY and the system bus
        // address on to the services it starts, so both must be known when it starts, and the
        // shell needs all three.
        up = up && startXvfb(&why) && startBus(QStringLiteral("system"), QString(), &systemBusAddress_, &why) &&
             startBus(QStringLiteral("session"), services, &busAddress_, &why) && startGnome(&why);
    }
    // A failing step fills in `why`, so it is empty only when the temporary folder could not be
    // made and the steps were skipped. The logs are added now because the folder holding them goes
    // with this object.
    if (!up && error)
        *error = (why.isEmpty() ? QStringLiteral("no temporary folder") : why) + logs();
    return up;
}

// Starts one private bus and stores where it listens in `*address`. `error` must not be null;
// start() passes its own string. The failure returns use the comma operator: the message is
// assigned, then false is returned.
bool HeadlessDesktopSession::startBus(const QString& type, const QString& serviceDir, QString* address,
                                      QString* error) {
    const QString config = dir_.filePath(type + QStringLiteral("-bus.conf"));
    const QString addressFile = dir_.filePath(type + QStringLiteral("-bus.address"));
    // With "unix:dir=" the daemon makes a socket under a name of its own choice in that folder.
    // The full address is therefore not known beforehand and has to be read from what the daemon
    // prints.
    if (!HeadlessDesktop::writeBusConfig(config, type, QStringLiteral("unix:dir=") + dir_.path(), serviceDir))
        return *error = QStringLiteral("cannot write the bus configuration"), false;
    // What it starts on demand runs on this desktop, on this bus.
    QProcessEnvironment env = environment();
    // Until `busAddress_` is set, this variable can still hold the address of the bus the tests
    // were started on, which must not reach the new daemon.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Its address goes to standard output, the first line of its log.
    if (spawn(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")},
              env, type + QStringLiteral("-bus.address")) < 0)
        return *error = QStringLiteral("dbus-daemon did not start"), false;
    const bool answered = waitFor(
        [&] {
            QFile file(addressFile);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // Until the daemon has written, the line is empty and the wait goes on. An address
            // looks like "unix:path=/tmp/x/dbus-Ab12,guid=...", and clients can use it whole.
            const QByteArray line = file.readLine().trimmed();
            *address = QString::fromLatin1(line);
            return line.startsWith("unix:");
        },
        15000);
    if (!answered)
        return *error = QStringLiteral("the %1 bus did not start").arg(type), false;
    return true;
}

bool HeadlessDesktopSession::startXvfb(QString* error) {
    // Xvfb picks a free display and names it on its standard output once it accepts clients.
    // -noreset: it would otherwise reset whenever its last client leaves.
    if (spawn(QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
               QStringLiteral("-noreset")},
              environment(), QStringLiteral("Xvfb.log")) < 0)
        return *error = QStringLiteral("Xvfb did not start"), false;
    // Warnings share the log with the display number, so each try reads the file from its start
    // and takes the first line that is a number and nothing else: "99" gives ":99". Setting
    // `display_` here is what puts DISPLAY into later calls of environment().
    const bool answered = waitFor(
        [&] {
            QFile file(dir_.filePath(QStringLiteral("Xvfb.log")));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                bool number = false;
                line.toInt(&number);
                if (number) {
                    display_ = QLatin1Char(':') + QString::fromLatin1(line);
                    return true;
                }
            }
            return false;
        },
        15000);
    if (!answered)
        return *error = QStringLiteral("Xvfb did not name its display"), false;
    return true;
}

bool HeadlessDesktopSession::startGnome(QString* error) {
    // Checked first, so a missing package is reported by name at once instead of as a timeout
    // minutes later. The list also covers tools used after the start, such as import for
    // screenshot().
    for (const char* tool : {"gnome-shell", "gjs", "gsettings", "import", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return *error = QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool)),
                   false;
    // The extension Ubuntu ships, which hosts StatusNotifierItems in the top bar.
    bool set = false;
    // The settings are written before the shell is started, so it finds them when it loads. They
    // go to the session's own configuration folder, through the private bus.
    runTool(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.gnome.shell"), QStringLiteral("disable-user-extensions"),
             QStringLiteral("false")},
            &set, 30000);
    bool enabled = false;
    runTool(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.gnome.shell"), QStringLiteral("enabled-extensions"),
             QStringLiteral("['ubuntu-appindicators@ubuntu.com']")},
            &enabled, 30000);
    // Without a display manager the shell cannot lock the screen, and says so in a banner.
    bool unlocked = false;
    runTool(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.screensaver"), QStringLiteral("lock-enabled"),
             QStringLiteral("false")},
            &unlocked, 30000);
    if (!set || !enabled || !unlocked)
        return *error = QStringLiteral("gsettings could not enable the AppIndicator extension"), false;
    if (spawn(QStringLiteral("gnome-shell"), {QStringLiteral("--x11"), QStringLiteral("--sm-disable")}, environment(),
              QStringLiteral("gnome-shell.log")) < 0)
        return *error = QStringLiteral("gnome-shell did not start"), false;
    // Each name has its own 60 seconds. The watcher's name comes from the extension, so waiting
    // for it also proves that the extension was loaded.
    for (const char* name : {"org.gnome.Shell", "org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"})
        if (!waitFor([&] { return busNameOwned(QString::fromLatin1(name)); }, 60000))
            return *error = QStringLiteral("gnome-shell did not take %1").arg(QLatin1String(name)), false;
    // The shell starts in its overview; a user's session goes on to the plain desktop.
    const QStringList overview{QStringLiteral("call"),          QStringLiteral("--session"),
                               QStringLiteral("--dest"),        QStringLiteral("org.gnome.Shell"),
                               QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Shell"),
                               QStringLiteral("--method")};
    // The shared arguments end with "--method", so the method and its parameters can follow
    // directly. gdbus prints the property as "(<true>,)", hence the search for "true".
    const auto overviewShown = [&] {
        return runTool(QStringLiteral("gdbus"),
                       overview + QStringList{QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                              QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")})
            .contains("true");
    };
    // It enters the overview only at the end of its start-up animation: leaving it before then
    // would not last.
    waitFor(overviewShown, 15000);
    // Reached also when the overview was not seen within its 15 seconds; setting false then
    // changes nothing, and the wait below succeeds at once.
    runTool(QStringLiteral("gdbus"),
            overview + QStringList{QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                                   QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                                   QStringLiteral("<false>")});
    if (!waitFor([&] { return !overviewShown(); }, 30000))
        return *error = QStringLiteral("gnome-shell stayed in its overview"), false;
    return true;
}

bool HeadlessDesktopSession::startSway(QString* error) {
    for (const char* tool : {"sway", "swaybar", "mako", "makoctl", "grim", "swaymsg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return *error = QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool)),
                   false;
    const QString config = dir_.filePath(QStringLiteral("sway.conf"));
    {
        // The inner block closes the file, which writes out its buffer, before sway is started and
        // reads it.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(kSwayConfig) != qint64(qstrlen(kSwayConfig)))
            return *error = QStringLiteral("cannot write the sway configuration"), false;
    }
    QProcessEnvironment env = environment();
    // wlroots then creates a virtual output, the HEADLESS-1 that the configuration sizes, instead
    // of looking for a screen. It accepts having no input devices and draws in software, so no
    // graphics card is needed.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (spawn(QStringLiteral("sway"), {QStringLiteral("-c"), config}, env, QStringLiteral("sway.log")) < 0)
        return *error = QStringLiteral("sway did not start"), false;
    const QDir runtime(dir_.filePath(QStringLiteral("runtime")));
    const bool sockets = waitFor(
        [&] {
            // Sockets are not regular files to QDir; the System filter is what lists them.
            // "wayland-1" is taken and its companion "wayland-1.lock" is not. WAYLAND_DISPLAY is
            // looked up in the runtime folder, so the bare name will do, while SWAYSOCK needs the
            // full path.
            const QStringList wayland = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System);
            const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            for (const QString& name : wayland)
                if (!name.endsWith(QLatin1String(".lock")))
                    waylandDisplay_ = name;
            if (!ipc.isEmpty())
                swaySocket_ = runtime.filePath(ipc.first());
            return !waylandDisplay_.isEmpty() && !swaySocket_.isEmpty();
        },
        30000);
    if (!sockets)
        return *error = QStringLiteral("sway did not open its sockets"), false;
    // swaybar serves as the tray's watcher and host; mako takes the notifications.
    if (!waitFor([this] { return busNameOwned(QStringLiteral("org.kde.StatusNotifierWatcher")); }, 30000))
        return *error = QStringLiteral("swaybar did not start its tray"), false;
    if (!waitFor([this] { return busNameOwned(QStringLiteral("org.freedesktop.Notifications")); }, 30000))
        return *error = QStringLiteral("mako did not take org.freedesktop.Notifications"), false;
    return true;
}

bool HeadlessDesktopSession::startPlasma(QString* error) {
    for (const char* tool : {"kwin_x11", "plasmashell", "import", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return *error =
                       QStringLiteral("%1 is missing: run scripts/install-deps.sh --desktops").arg(QLatin1String(tool)),
                   false;
    // Notification popups stay for minutes instead of seconds, long enough for a test to see
    // them on a busy machine.
    {
        // The timeout is in milliseconds, so 600000 is ten minutes. The file must exist before
        // plasmashell starts and reads it; start() has already made its folder.
        const QByteArray settings = "[Notifications]\nPopupTimeout=600000\n";
        QFile file(dir_.filePath(QStringLiteral("home/.config/plasmanotifyrc")));
        if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
            return *error = QStringLiteral("cannot write Plasma's notification settings"), false;
    }
    // Without a compositor: Xvfb has no GL, and plain X11 is what a screenshot reads best.
    QProcessEnvironment env = environment();
    // Set in this copy only, so it reaches kwin_x11 but not plasmashell, which gets a fresh
    // environment below.
    env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
    if (spawn(QStringLiteral("kwin_x11"), {}, env, QStringLiteral("kwin.log")) < 0)
        return *error = QStringLiteral("kwin_x11 did not start"), false;
    if (spawn(QStringLiteral("plasmashell"), {QStringLiteral("--no-respawn")}, environment(),
              QStringLiteral("plasmashell.log")) < 0)
        return *error = QStringLiteral("plasmashell did not start"), false;
    // The tray's watcher (kded, started on demand) and plasmashell's own notification popups.
    for (const char* name : {"org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"})
        if (!waitFor([&] { return busNameOwned(QString::fromLatin1(name)); }, 60000))
            return *error = QStringLiteral("Plasma did not take %1").arg(QLatin1String(name)), false;
    return true;
}
