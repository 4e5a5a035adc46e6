// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HeadlessDesktopSession.h"

#include "HeadlessDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// The user the session runs as when the tests run as root.
constexpr uid_t kNobody = 65534;

// Only root can give files away and change user, so giveToUser() and asUser() both act on this
// answer.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Asks every 100 ms. The deadline is looked at between two questions only, so a ready() that runs
// a tool can carry the wait past timeoutMs. The last question after the loop means that even a
// timeout of 0 asks once.
bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (ready())
            return true;
        QThread::msleep(100);
    }
    return ready();
}

// Changes `path` alone, neither the folders above it nor what lies in it, so each folder and file
// that the session's user must own needs a call of its own. Without root nothing happens, as the
// programs then run as the test's own user. A failure is only logged.
void giveToUser(const QString& path) {
    if (runningAsRoot() && ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        qWarning("cannot hand %s to the session's user", qPrintable(path));
}

// The child leads a process group of its own, ended as a whole, and dies with the test.
void detachAsChild() {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// One text for the extension's folder, the uuid in its metadata and its entry in
// enabled-extensions: the shell loads an extension only when the three agree.
const QString kTestExtension = QStringLiteral("test-access@halvory.github.io");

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

// Starts nothing yet. The kind decides later which programs start() brings up, what environment()
// holds, and how clicks, keys and screenshots are made.
HeadlessDesktopSession::HeadlessDesktopSession(Kind kind) : kind_(kind) {}

// Ends the processes from the last started to the first, so that programs go before the compositor
// they draw on, and the buses and Xvfb go last. Each turn takes one entry off the list, here or in
// end(), so the loop comes to its end.
HeadlessDesktopSession::~HeadlessDesktopSession() {
    // An ended process has no pid any more (0, which kill() would take as our own group).
    while (!processes_.empty()) {
        if (processes_.back()->state() == QProcess::NotRunning)
            processes_.pop_back();
        else
            end(processes_.back()->processId());
    }
    // What the buses started on demand became ours when they lost their parent.
    const QString self = QString::number(::getpid());
    // Kills every process whose parent is the test process, whether or not this session started
    // it, so a test should keep no other child it still needs. waitpid() then collects the ended
    // child, which would otherwise stay as a zombie.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const QByteArray text = stat.readAll();
        // From "812 (my app) S 77 1" the cut leaves "S 77 1": field 0 is the state and field 1 the
        // parent, here 77. The last bracket counts, as the name may hold brackets too.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

// Gives the whole command, program first, that spawn() and runTool() hand to QProcess. As root it
// goes through setpriv, which replaces itself with the program: the pid QProcess knows stays the
// program's own, and the signals of end() reach it.
QStringList HeadlessDesktopSession::asUser(const QString& program, const QStringList& arguments) const {
    // Searches the PATH of the test process, not the one environment() puts together. A name that
    // is not found is passed on unchanged.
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

// Makes missing parent folders too, but hands only the last one to the session's user. Callers
// that need the parents owned as well call giveToUser() for them.
QString HeadlessDesktopSession::userFolder(const QString& name) const {
    const QString path = dir_.filePath(name);
    QDir().mkpath(path);
    giveToUser(path);
    return path;
}

// Put together anew at each call from what start() has found out so far: a bus address, display or
// socket goes in only once it is known. A program therefore sees just what was up when its
// environment was taken, which is why the order of the steps in start() matters.
QProcessEnvironment HeadlessDesktopSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test may itself run inside a desktop. Left in, these would lead programs to that
    // desktop's display or system bus for as long as this session has none of its own.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SYSTEM_BUS_ADDRESS", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (!busAddress_.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    if (!installedTree_.isEmpty()) {
        // The installed tree comes first in both lists, so its files win over the machine's of the
        // same name. With a tree at /tmp/t, the data folders start with /tmp/t/usr/share and the
        // programs with /tmp/t/usr/bin.
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   installedTree_ + QStringLiteral("/usr/share:/usr/local/share:/usr/share"));
        env.insert(QStringLiteral("PATH"),
                   installedTree_ + QStringLiteral("/usr/bin:") + env.value(QStringLiteral("PATH")));
    }
    // The platform is named outright, so that Qt does not pick one by what it finds in the test's
    // surroundings. A compositor that is to be the display itself must have this taken out again.
    if (wayland()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        if (!waylandDisplay_.isEmpty())
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        if (!display_.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display_);
    }
    // Qt picks its desktop integration by these names, so they have to fit the desktop that really
    // runs.
    if (kind_ == Kind::sway) {
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        if (!swaySocket_.isEmpty())
            env.insert(QStringLiteral("SWAYSOCK"), swaySocket_);
    } else if (kind_ == Kind::plasma || kind_ == Kind::plasmaWayland) {
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        env.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
        env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    } else {
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    }
    if (!systemBusAddress_.isEmpty())
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusAddress_);
    // The session's own data: the test extension of the shell, the launcher entry of KWin's tools.
    if (kind_ == Kind::gnomeWayland || kind_ == Kind::plasmaWayland)
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   dir_.filePath(QStringLiteral("share")) + QLatin1Char(':') +
                       env.value(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share")));
    return env;
}

// Starts a program that stays until end() or the destructor, and keeps its QProcess in the list,
// since destroying that object would kill the program. Returns the pid by which end() and
// running() find it, or -1.
qint64 HeadlessDesktopSession::spawn(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& env, const QString& logName) {
    auto process = std::make_unique<QProcess>();
    const QStringList command = asUser(program, arguments);
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(dir_.path());
    // A program that reads its input gets the end of file at once instead of waiting for text that
    // nobody sends.
    process->setStandardInputFile(QProcess::nullDevice());
    // Both streams are added to the same file in the session's folder. Other steps read these
    // files for a bus address, a display number or a script's output, and logs() collects those
    // named *.log.
    process->setStandardOutputFile(dir_.filePath(logName), QIODevice::Append);
    process->setStandardErrorFile(dir_.filePath(logName), QIODevice::Append);
    // Runs in the child between fork and exec, so the process group exists before the program does
    // and end() can signal it as a whole.
    process->setChildProcessModifier(detachAsChild);
    process->start();
    // As root this shows only that setpriv started, not that the program behind it works. The
    // callers therefore wait for a sign of the program's own, such as a bus name, a socket or a
    // line in its log.
    if (!process->waitForStarted(10000))
        return -1;
    const qint64 pid = process->processId();
    processes_.push_back(std::move(process));
    return pid;
}

// Takes a pid that spawn() returned, and does nothing for one that is not in the list. Zero and
// below are turned away first: negated for kill(), 0 would mean the test's own process group, and
// the -1 of a failed spawn() would name process 1.
void HeadlessDesktopSession::end(qint64 pid) {
    if (pid <= 0)
        return;
    for (auto it = processes_.begin(); it != processes_.end(); ++it) {
        QProcess& process = **it;
        if (process.processId() != pid)
            continue;
        // The minus sign addresses the whole group, so that helpers the program started go with
        // it. They have 5 seconds to leave on their own before they are killed.
        if (process.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(pid), SIGTERM);
            if (!process.waitForFinished(5000)) {
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
                process.waitForFinished(3000);
            }
        }
        // Destroys the QProcess and makes the iterator invalid, so the loop must be left right
        // after it.
        processes_.erase(it);
        return;
    }
}

// False for a pid that was never spawned or was already ended. A process that ended by itself no
// longer has its pid, so it is not found or is seen as not running.
bool HeadlessDesktopSession::running(qint64 pid) const {
    for (const auto& process : processes_)
        if (process->processId() == pid)
            return process->state() == QProcess::Running;
    return false;
}

// Runs a short-lived program and waits for it. The tool gets the environment of this moment, so a
// socket or address found just before is already in it. The result is standard output alone, and
// may be incomplete when `ok` is false.
QByteArray HeadlessDesktopSession::runTool(const QString& program, const QStringList& arguments, bool* ok,
                                           int timeoutMs) const {
    QProcess process;
    const QStringList command = asUser(program, arguments);
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(dir_.path());
    process.setChildProcessModifier(detachAsChild);
    process.start(command.first(), command.mid(1));
    // The limit holds for the start and for the run separately, so a call can take up to twice
    // timeoutMs.
    const bool finished = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    // Without a pointer the caller judges by the output alone. A tool that ran out of time,
    // crashed or returned a code other than 0 gives false.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// Asks the session bus through a tool, so it works for any user the session runs as. When the bus
// does not answer, the text is missing and the name counts as not owned, which lets waitFor() ask
// again.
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
    // Takes away the last picture first: a tool that fails without writing would otherwise leave
    // an old one to be copied as if it were new.
    QFile::remove(own);
    // Each desktop needs its own way, as a Wayland compositor does not let an X11 tool read its
    // screen. The shell answers with a pair whose first part tells of success, so its text is
    // tested rather than the exit code. KWin's size is the one startKWinWayland() gives the
    // virtual screen.
    bool ok = false;
    if (kind_ == Kind::sway)
        runTool(QStringLiteral("grim"), {own}, &ok, 30000);
    else if (kind_ == Kind::gnomeWayland)
        ok = runTool(QStringLiteral("gdbus"),
                     {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                      QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("--object-path"),
                      QStringLiteral("/org/gnome/Shell/Screenshot"), QStringLiteral("--method"),
                      QStringLiteral("org.gnome.Shell.Screenshot.Screenshot"), QStringLiteral("false"),
                      QStringLiteral("false"), own},
                     nullptr, 30000)
                 .startsWith("(true");
    else if (kind_ == Kind::plasmaWayland)
        runTool(screenshotTool_, {own, QStringLiteral("1280"), QStringLiteral("800")}, &ok, 30000);
    else
        runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), own}, &ok, 30000);
    // QFile::copy() does not overwrite, so the target has to go first. It goes on failure too, and
    // then no picture is left at `path`.
    QFile::remove(path);
    return ok && QFile::copy(own, path);
}

QString HeadlessDesktopSession::logs() const {
    QString text;
    // Takes only the last 3000 bytes of each log, where the reason for a failure is most likely.
    // The files with the bus addresses end in .address and are left out.
    for (const QString& name : QDir(dir_.path()).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(dir_.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n--- %1 ---\n%2").arg(name, QString::fromLocal8Bit(file.readAll().right(3000)));
    }
    return text;
}

// Brings the parts up in the order in which they need each other, and stops at the first that
// fails, since each `up &&` skips what follows. What had started by then stays in the list for the
// destructor.
bool HeadlessDesktopSession::start(QString* error) {
    QString why;
    // Services the buses start outlive them; as their reaper the session can end them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Without a temporary folder no part is started, as configurations, sockets and logs all live
    // in it.
    bool up = dir_.isValid();
    if (up) {
        // The session's user owns its folders; the runtime folder is private, as the standard asks.
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        giveToUser(dir_.path());
        // Makes both home and home/.config but hands over only the inner one, so home itself
        // follows in the next line.
        userFolder(QStringLiteral("home/.config"));
        giveToUser(dir_.filePath(QStringLiteral("home")));
        ::chmod(QFile::encodeName(userFolder(QStringLiteral("runtime"))).constData(), 0700);
    }
    if (kind_ == Kind::sway) {
        // The bus comes first: sway passes its environment on to swaybar and mako, which need the
        // bus address to take their names.
        up = up && startBus(QStringLiteral("session"), QString(), &busAddress_, &why) && startSway(&why);
    } else if (kind_ == Kind::plasma || kind_ == Kind::plasmaWayland) {
        // The bus starts Plasma's own services on demand (the activity manager, kded with the
        // tray's watcher, global shortcuts), but no notification server: plasmashell is that.
        const QString services = dir_.filePath(QStringLiteral("services"));
        // Copies of the chosen service files form the bus's only service folder, so the bus can
        // start just these and nothing else the machine has installed.
        QDir().mkpath(services);
        for (const QFileInfo& file : QDir(QStringLiteral("/usr/share/dbus-1/services"))
                                         .entryInfoList({QStringLiteral("org.kde.*.service")}, QDir::Files))
            if (file.fileName() != QLatin1String("org.kde.plasma.Notifications.service"))
                QFile::copy(file.filePath(), services + QLatin1Char('/') + file.fileName());
        // Xvfb comes before the bus, so that DISPLAY is in the environment the bus passes to its
        // services. On Wayland KWin is the display and starts later, in startPlasma(), which has
        // to tell the bus about it afterwards.
        up = up && (kind_ == Kind::plasmaWayland || startXvfb(&why)) &&
             startBus(QStringLiteral("session"), services, &busAddress_, &why) && startPlasma(&why);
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
        // The system bus comes up before the session bus, so that its address is already in the
        // environment of the session bus, of the services started there and of the shell.
        up = up && (kind_ == Kind::gnomeWayland || startXvfb(&why)) &&
             startBus(QStringLiteral("system"), QString(), &systemBusAddress_, &why) &&
             startBus(QStringLiteral("session"), services, &busAddress_, &why) && startGnome(&why);
    }
    // Every step that fails fills in `why`, so an empty text means that none was reached because
    // the folder could not be made. The logs are added now, as the folder goes with the session.
    if (!up && error)
        *error = (why.isEmpty() ? QStringLiteral("no temporary folder") : why) + logs();
    return up;
}

// Starts a bus that listens on a socket in the session's folder, and sets *address once the bus
// has named it. An empty `serviceDir` means a bus that starts nothing on demand. The error returns
// use the comma operator: the text is assigned first, then false is returned.
bool HeadlessDesktopSession::startBus(const QString& type, const QString& serviceDir, QString* address,
                                      QString* error) {
    // The type is part of both names, so the system and the session bus of one desktop do not
    // share files.
    const QString config = dir_.filePath(type + QStringLiteral("-bus.conf"));
    const QString addressFile = dir_.filePath(type + QStringLiteral("-bus.address"));
    if (!HeadlessDesktop::writeBusConfig(config, type, QStringLiteral("unix:dir=") + dir_.path(), serviceDir))
        return *error = QStringLiteral("cannot write the bus configuration"), false;
    // What it starts on demand runs on this desktop, on this bus.
    QProcessEnvironment env = environment();
    // environment() still holds the address from the test's surroundings here, as the new bus has
    // none yet. Services that inherited it would talk to the wrong bus.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Its address goes to standard output, the first line of its log.
    if (spawn(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")},
              env, type + QStringLiteral("-bus.address")) < 0)
        return *error = QStringLiteral("dbus-daemon did not start"), false;
    // A daemon that was spawned does not accept clients yet; its printed address is the sign that
    // it does. The file is opened anew at each question and may be empty at first.
    const bool answered = waitFor(
        [&] {
            QFile file(addressFile);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = file.readLine().trimmed();
            *address = QString::fromLatin1(line);
            // Only a first line with an address ends the wait. Whatever else was read into
            // *address is replaced at the next question.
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
    const bool answered = waitFor(
        [&] {
            // Warnings go into the same file, so each line is tried in turn and only one that is a
            // number as a whole counts: "99" gives the display ":99", while an empty line or a
            // message is passed over.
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
            // No number yet: the next question reads the file again from its start.
            return false;
        },
        15000);
    if (!answered)
        return *error = QStringLiteral("Xvfb did not name its display"), false;
    return true;
}

// Sets the shell up before it starts: settings first, then on Wayland the test extension, then the
// shell itself. The settings go through the session bus to the store that the bus starts on
// demand, so startBus() must have run.
bool HeadlessDesktopSession::startGnome(QString* error) {
    // The programs are looked for up front, so that a missing one is named at once instead of
    // showing as a wait that runs out.
    const QStringList tools = kind_ == Kind::gnome ? QStringList{QStringLiteral("import"), QStringLiteral("xprop")}
                                                   : QStringList{QStringLiteral("zenity")};
    for (const QString& tool :
         tools + QStringList{QStringLiteral("gnome-shell"), QStringLiteral("gjs"), QStringLiteral("gsettings")})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return *error = QStringLiteral("%1 is missing: run scripts/install-deps.sh --desktops").arg(tool), false;
    // The extension Ubuntu ships, which hosts StatusNotifierItems in the top bar.
    bool set = false;
    runTool(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.gnome.shell"), QStringLiteral("disable-user-extensions"),
             QStringLiteral("false")},
            &set, 30000);
    // The list replaces the setting as a whole, so on Wayland it has to name the tray extension
    // beside the test's own.
    bool enabled = false;
    runTool(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.gnome.shell"), QStringLiteral("enabled-extensions"),
             kind_ == Kind::gnome ? QStringLiteral("['ubuntu-appindicators@ubuntu.com']")
                                  : QStringLiteral("['ubuntu-appindicators@ubuntu.com', '%1']").arg(kTestExtension)},
            &enabled, 30000);
    // Without a display manager the shell cannot lock the screen, and says so in a banner.
    bool unlocked = false;
    runTool(QStringLiteral("gsettings"),
            {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.screensaver"), QStringLiteral("lock-enabled"),
             QStringLiteral("false")},
            &unlocked, 30000);
    if (!set || !enabled || !unlocked)
        return *error = QStringLiteral("gsettings could not enable the AppIndicator extension"), false;
    // On X11 the shell is ready with this: clicks, keys and pictures go through X tools, which
    // need no extension.
    if (kind_ == Kind::gnome)
        return startGnomeShell({QStringLiteral("--x11"), QStringLiteral("--sm-disable")}, environment(), error);
    // On Wayland: a test extension opens the shell's Eval and screenshots to the test, as its
    // unsafe mode does (GNOME 43 has no flag for it). Installed as the system's, so that the
    // shell does not ask the extensions website about it.
    const QString extension = dir_.filePath(QStringLiteral("share/gnome-shell/extensions/") + kTestExtension);
    // This folder lies under the `share` folder that environment() puts first in XDG_DATA_DIRS for
    // this kind. The shell reads it at start-up, so the files must be there before it is spawned.
    QDir().mkpath(extension);
    // The shell compares "shell-version" with its own and skips an extension that does not name
    // it, so another major version of GNOME needs its number here.
    const QByteArray metadata = "{\"uuid\": \"" + kTestExtension.toLatin1() +
                                "\", \"name\": \"Test access\", \"description\": \"Eval and screenshots for "
                                "end-to-end tests\", \"shell-version\": [\"43\"]}\n";
    const QByteArray script = "function init() {\n"
                              "    return { enable() { global.context.unsafe_mode = true; }, disable() {} };\n"
                              "}\n";
    // Without a display manager the shell cannot lock the screen, and says so once in a banner.
    const QString shellData = userFolder(QStringLiteral("home/.local/share/gnome-shell"));
    // Writes the three files in one go. The last has no content and only needs to exist: writing 0
    // bytes equals its size of 0 and counts as success.
    for (const auto& [path, text] : {std::pair{extension + QStringLiteral("/metadata.json"), metadata},
                                     std::pair{extension + QStringLiteral("/extension.js"), script},
                                     std::pair{shellData + QStringLiteral("/lock-warning-shown"), QByteArray()}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return *error = QStringLiteral("cannot write %1").arg(path), false;
        file.close();
        giveToUser(path);
    }
    // userFolder() handed over only the innermost folder. The shell writes beside it as well, so
    // the two above must be its user's too.
    giveToUser(dir_.filePath(QStringLiteral("home/.local/share")));
    giveToUser(dir_.filePath(QStringLiteral("home/.local")));
    // Set before the shell runs, as the name is chosen here and passed on its command line. From
    // now on environment() gives it to every program started later.
    waylandDisplay_ = QStringLiteral("wayland-gnome");
    QProcessEnvironment env = environment();
    // The shell is to be the display server, so its own environment must not send it to a Wayland
    // socket that does not exist yet, nor tie it to a client's backend.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("GDK_BACKEND"));
    // As an ordinary user without X11: otherwise it aborts, as /tmp/.X11-unix is not its own.
    if (!startGnomeShell({QStringLiteral("--wayland"), QStringLiteral("--headless"),
                          QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"), QStringLiteral("--no-x11"),
                          QStringLiteral("--wayland-display"), waylandDisplay_},
                         env, error))
        return false;
    // Evaluating 1 gives "1" only once the extension has switched the unsafe mode on. click(),
    // key() and focusedWindowTitle() all rest on Eval, so the start is not complete before that.
    if (!waitFor([this] { return shellEval(QStringLiteral("1")) == QLatin1String("1"); }, 30000))
        return *error = QStringLiteral("the shell's test extension did not open Eval"), false;
    return true;
}

// Shared by the X11 and the Wayland start, which differ in arguments and environment only. Returns
// true once the shell owns its names and shows the plain desktop.
bool HeadlessDesktopSession::startGnomeShell(const QStringList& arguments, const QProcessEnvironment& env,
                                             QString* error) {
    if (spawn(QStringLiteral("gnome-shell"), arguments, env, QStringLiteral("gnome-shell.log")) < 0)
        return *error = QStringLiteral("gnome-shell did not start"), false;
    // The names are waited for one after the other, each for up to a minute. The tray's name comes
    // from the AppIndicator extension, so it also shows that the settings took effect.
    for (const char* name : {"org.gnome.Shell", "org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"})
        if (!waitFor([&] { return busNameOwned(QString::fromLatin1(name)); }, 60000))
            return *error = QStringLiteral("gnome-shell did not take %1").arg(QLatin1String(name)), false;
    // The shell starts in its overview; a user's session goes on to the plain desktop.
    const QStringList overview{QStringLiteral("call"),          QStringLiteral("--session"),
                               QStringLiteral("--dest"),        QStringLiteral("org.gnome.Shell"),
                               QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Shell"),
                               QStringLiteral("--method")};
    // Asked anew at each poll. The reply holds the value as text, such as "(<true>,)", so a search
    // for the word is enough.
    const auto overviewShown = [&] {
        return runTool(QStringLiteral("gdbus"),
                       overview + QStringList{QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                              QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")})
            .contains("true");
    };
    // It enters the overview only at the end of its start-up animation: leaving it before then
    // would not last.
    waitFor(overviewShown, 15000);
    runTool(QStringLiteral("gdbus"),
            overview + QStringList{QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                                   QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                                   QStringLiteral("<false>")});
    // Setting the property only asks the shell to leave; it gets there after an animation. Clicks
    // made before then would land in the overview.
    if (!waitFor([&] { return !overviewShown(); }, 30000))
        return *error = QStringLiteral("gnome-shell stayed in its overview"), false;
    return true;
}

// Starts the compositor, learns the names of its two sockets from the runtime folder, then waits
// for the tray and the notification server that its configuration starts.
bool HeadlessDesktopSession::startSway(QString* error) {
    for (const char* tool : {"sway", "swaybar", "mako", "makoctl", "grim", "swaymsg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return *error = QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool)),
                   false;
    // The block below closes the file before sway is started, so the text is on disk when sway
    // reads it.
    const QString config = dir_.filePath(QStringLiteral("sway.conf"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(kSwayConfig) != qint64(qstrlen(kSwayConfig)))
            return *error = QStringLiteral("cannot write the sway configuration"), false;
    }
    QProcessEnvironment env = environment();
    // sway runs without a screen, without input devices and with drawing on the CPU, so the test
    // needs neither a graphics card nor a seat.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // sway passes its environment to what it starts, and Qt's platform setting is meant for
    // programs run on the finished desktop.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (spawn(QStringLiteral("sway"), {QStringLiteral("-c"), config}, env, QStringLiteral("sway.log")) < 0)
        return *error = QStringLiteral("sway did not start"), false;
    // sway picks the socket names itself, so they can only be read from the folder. QDir::System
    // is needed because a listing leaves sockets out without it.
    const QDir runtime(dir_.filePath(QStringLiteral("runtime")));
    const bool sockets = waitFor(
        [&] {
            const QStringList wayland = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System);
            const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            // A socket such as wayland-1 has a wayland-1.lock beside it, which no client can
            // connect to.
            for (const QString& name : wayland)
                if (!name.endsWith(QLatin1String(".lock")))
                    waylandDisplay_ = name;
            if (!ipc.isEmpty())
                swaySocket_ = runtime.filePath(ipc.first());
            // Both are needed before anything else runs: programs find the compositor by the
            // first, and swaymsg controls it through the second. environment() carries them from
            // here on.
            return !waylandDisplay_.isEmpty() && !swaySocket_.isEmpty();
        },
        30000);
    if (!sockets)
        return *error = QStringLiteral("sway did not open its sockets"), false;
    // swaybar serves as the tray's watcher and host; mako takes the notifications.
    if (!waitFor([this] { return busNameOwned(QStringLiteral("org.kde.StatusNotifierWatcher")); }, 30000))
        return *error = QStringLiteral("swaybar did not start its tray"), false;
    // The bus starts nothing on demand for sway, so a notification sent before mako owns this name
    // would find no server.
    if (!waitFor([this] { return busNameOwned(QStringLiteral("org.freedesktop.Notifications")); }, 30000))
        return *error = QStringLiteral("mako did not take org.freedesktop.Notifications"), false;
    return true;
}

// Settings, window manager and plasmashell go up in this order: the settings are read at start-up,
// and the shell needs a window manager or, on Wayland, a compositor to draw on.
bool HeadlessDesktopSession::startPlasma(QString* error) {
    // The X11 kind is driven with X tools. The Wayland kind needs the compositor and zenity
    // instead, and takes its input through waylandTool_.
    const QStringList tools = kind_ == Kind::plasma
                                  ? QStringList{QStringLiteral("kwin_x11"), QStringLiteral("import"),
                                                QStringLiteral("xdotool"), QStringLiteral("xprop")}
                                  : QStringList{QStringLiteral("kwin_wayland"), QStringLiteral("zenity")};
    for (const QString& tool : tools + QStringList{QStringLiteral("plasmashell")})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return *error = QStringLiteral("%1 is missing: run scripts/install-deps.sh --desktops").arg(tool), false;
    // Notification popups stay for minutes instead of seconds, long enough for a test to see
    // them on a busy machine.
    {
        // The timeout is in milliseconds: 600000 are 600 seconds, that is 10 minutes.
        const QByteArray settings = "[Notifications]\nPopupTimeout=600000\n";
        QFile file(dir_.filePath(QStringLiteral("home/.config/plasmanotifyrc")));
        if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
            return *error = QStringLiteral("cannot write Plasma's notification settings"), false;
    }
    if (kind_ == Kind::plasmaWayland) {
        if (!startKWinWayland(error))
            return false;
    } else {
        // Without a compositor: Xvfb has no GL, and plain X11 is what a screenshot reads best.
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
        if (spawn(QStringLiteral("kwin_x11"), {}, env, QStringLiteral("kwin.log")) < 0)
            return *error = QStringLiteral("kwin_x11 did not start"), false;
    }
    // Taken only now, after KWin, because on Wayland startKWinWayland() has just set the display
    // name that plasmashell has to connect to.
    QProcessEnvironment shell = environment();
    // llvmpipe's GL is slow for Qt Quick; its software renderer draws the same.
    shell.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // With --no-respawn a crashed shell stays down, so the failure shows in the test instead of
    // being covered by a second start.
    if (spawn(QStringLiteral("plasmashell"), {QStringLiteral("--no-respawn")}, shell,
              QStringLiteral("plasmashell.log")) < 0)
        return *error = QStringLiteral("plasmashell did not start"), false;
    // The tray's watcher (kded, started on demand) and plasmashell's own notification popups.
    for (const char* name : {"org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"})
        if (!waitFor([&] { return busNameOwned(QString::fromLatin1(name)); }, 60000))
            return *error = QStringLiteral("Plasma did not take %1").arg(QLatin1String(name)), false;
    return true;
}

// Prepares a copy of the program and the permissions of the test's tool, starts the compositor,
// gives it a pointing device and at last tells the bus about it. Each step needs the ones before
// it.
bool HeadlessDesktopSession::startKWinWayland(QString* error) {
    // The packaged binary carries a file capability (cap_sys_resource) that a sandbox's bounding
    // set may lack, and then it is not even started: a copy without it runs.
    const QString kwin = dir_.filePath(QStringLiteral("kwin_wayland"));
    // The permissions are set outright because the copy may belong to root while the session's
    // user has to read and run it.
    if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), kwin) ||
        !QFile::setPermissions(kwin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                                         QFile::ReadGroup | QFile::ExeGroup))
        return *error = QStringLiteral("cannot copy kwin_wayland"), false;
    // The test's tools get fake input and window management (which lets a launcher ask for
    // tokens) through a launcher entry that names them.
    if (!waylandTool_.isEmpty()) {
        // This folder is in XDG_DATA_DIRS for this kind. KWin matches a client with an entry by
        // its program, so Exec must be the very path by which the tool is run, and the entry must
        // exist before the tool connects.
        const QString applications = dir_.filePath(QStringLiteral("share/applications"));
        QDir().mkpath(applications);
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Test input\nNoDisplay=true\nExec=" +
                                 QFile::encodeName(waylandTool_) +
                                 "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_"
                                 "management\n";
        QFile file(applications + QStringLiteral("/halvory-test-input.desktop"));
        if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size())
            return *error = QStringLiteral("cannot write the test input's launcher"), false;
    }
    // Chosen here and passed to KWin as its socket name, so no search is needed as for sway.
    // environment() gives it to the programs started later.
    waylandDisplay_ = QStringLiteral("wayland-kwin");
    QProcessEnvironment env = environment();
    // KWin creates this display. Pointed at it as a client, it would look for a server that is not
    // there yet.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Its screenshots open to the test; its scripts print into its log.
    env.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kwin_scripting.debug=true"));
    if (spawn(kwin,
              {QStringLiteral("--virtual"), QStringLiteral("--width"), QStringLiteral("1280"),
               QStringLiteral("--height"), QStringLiteral("800"), QStringLiteral("--socket"), waylandDisplay_,
               QStringLiteral("--no-lockscreen")},
              env, QStringLiteral("kwin.log")) < 0)
        return *error = QStringLiteral("kwin_wayland did not start"), false;
    // KWin makes its socket in XDG_RUNTIME_DIR, the `runtime` folder. The socket can be there
    // before KWin answers on the bus, and screenshots and scripts need the bus name, so both are
    // waited for.
    const QString socket = dir_.filePath(QStringLiteral("runtime/") + waylandDisplay_);
    if (!waitFor([&] { return QFileInfo::exists(socket); }, 30000) ||
        !waitFor([this] { return busNameOwned(QStringLiteral("org.kde.KWin")); }, 30000))
        return *error = QStringLiteral("kwin_wayland did not open its socket"), false;
    // A pointing device for the whole session, as a desktop with a mouse has: KWin's seat offers
    // a pointer only while one exists, and a device made for one click alone is gone before its
    // clients have bound their pointers, so its buttons reached none of them.
    if (!waylandTool_.isEmpty()) {
        // This process stays in the list and keeps its device until the session ends.
        // environment() is called anew, as the tool needs WAYLAND_DISPLAY, which was taken out of
        // `env`.
        if (spawn(waylandTool_, {QStringLiteral("hold")}, environment(), QStringLiteral("input-device.log")) < 0 ||
            !waitFor(
                [this] {
                    // The tool writes "holding" once it has its device; until then a click might
                    // reach no window.
                    QFile log(dir_.filePath(QStringLiteral("input-device.log")));
                    return log.open(QIODevice::ReadOnly) && log.readAll().contains("holding");
                },
                30000))
            return *error = QStringLiteral("KWin gave the tests no input device"), false;
    }
    // What the bus starts on demand (the activity manager, kded) must find the compositor.
    bool updated = false;
    // The bus was started before KWin had a name, so the environment it gives its services lacks
    // WAYLAND_DISPLAY. The tool copies the listed variables from its own environment, which
    // environment() has just filled, into the bus.
    runTool(QStringLiteral("dbus-update-activation-environment"),
            {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XDG_SESSION_TYPE"),
             QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("KDE_FULL_SESSION"),
             QStringLiteral("KDE_SESSION_VERSION")},
            &updated);
    if (!updated)
        return *error = QStringLiteral("dbus-update-activation-environment failed"), false;
    return true;
}

// True when the desktop draws without X11. environment() chooses between the two sets of variables
// by it, so a new kind of Wayland desktop has to be added here.
bool HeadlessDesktopSession::wayland() const {
    return kind_ == Kind::sway || kind_ == Kind::gnomeWayland || kind_ == Kind::plasmaWayland;
}

// Clicks at a point of the screen with a button in X11's numbering: 1 is left, 2 middle and 3
// right. True means that the click was sent, not that a window took it.
bool HeadlessDesktopSession::click(QPoint at, int button) const {
    bool ok = false;
    if (kind_ == Kind::gnomeWayland) {
        // The shell's own virtual pointer, made once; times in microseconds.
        const QString script =
            QStringLiteral("const C = imports.gi.Clutter; const G = imports.gi.GLib;"
                           "global._testPointer = global._testPointer || C.get_default_backend()"
                           ".get_default_seat().create_virtual_device(C.InputDeviceType.POINTER_DEVICE);"
                           "global._testPointer.notify_absolute_motion(G.get_monotonic_time(), %1, %2);"
                           "global._testPointer.notify_button(G.get_monotonic_time(), %3, C.ButtonState.PRESSED);"
                           "global._testPointer.notify_button(G.get_monotonic_time(), %3, "
                           "C.ButtonState.RELEASED); true")
                .arg(at.x())
                .arg(at.y())
                .arg(button);
        // The script ends in `true`, so this result comes back only when every line before it ran.
        // An exception in the shell gives an empty text instead.
        return shellEval(script, &ok) == QLatin1String("true") && ok;
    }
    if (kind_ == Kind::plasmaWayland) {
        // KWin's tool takes Linux button codes, in which right comes before middle. They are
        // written in decimal: button 1 becomes 272, 2 becomes 274 and 3 becomes 273. Any other
        // number counts as the left button.
        const QString code = QString::number(button == 3 ? 0x111 : button == 2 ? 0x112 : 0x110);
        runTool(waylandTool_,
                {QStringLiteral("input"), QStringLiteral("move %1 %2").arg(at.x()).arg(at.y()),
                 QStringLiteral("press ") + code, QStringLiteral("release ") + code},
                &ok);
        return ok;
    }
    // Moves and clicks in one call, so that nothing else can move the pointer between two runs of
    // the tool.
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)},
            &ok);
    return ok;
}

bool HeadlessDesktopSession::key(const QString& name) const {
    // X keysyms for the shell, Linux key codes for KWin.
    const bool escape = name == QLatin1String("Escape");
    // Only these two names have codes below. Any other is refused on every kind of desktop, also
    // where xdotool would know it, so that a test behaves alike on all.
    if (!escape && name != QLatin1String("Return"))
        return false;
    bool ok = false;
    if (kind_ == Kind::gnomeWayland) {
        // The virtual keyboard is kept in a global of the shell and used again by later calls. The
        // keysym goes into the script in decimal: Escape is 65307 and Return 65293.
        const QString script =
            QStringLiteral("const C = imports.gi.Clutter; const G = imports.gi.GLib;"
                           "global._testKeyboard = global._testKeyboard || C.get_default_backend()"
                           ".get_default_seat().create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);"
                           "global._testKeyboard.notify_keyval(G.get_monotonic_time(), %1, C.KeyState.PRESSED);"
                           "global._testKeyboard.notify_keyval(G.get_monotonic_time(), %1, C.KeyState.RELEASED);"
                           "true")
                .arg(escape ? 0xff1b : 0xff0d);
        return shellEval(script, &ok) == QLatin1String("true") && ok;
    }
    if (kind_ == Kind::plasmaWayland) {
        // The codes are those of the Linux input layer, 1 for Escape and 28 for Return, as the
        // tool acts as a device and not as an X client.
        runTool(waylandTool_, {QStringLiteral("input"), QStringLiteral("key %1").arg(escape ? 1 : 28)}, &ok);
        return ok;
    }
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), name}, &ok);
    return ok;
}

// Empty when no window has the focus, when the question fails, and on the kinds of desktop that
// have no branch here.
QString HeadlessDesktopSession::focusedWindowTitle() const {
    // Eval gives a string back with its double quotes, as in "Settings" with the marks around it.
    // remove() takes out every such mark, so a title that holds some itself loses them too.
    if (kind_ == Kind::gnomeWayland)
        return shellEval(QStringLiteral("global.display.focus_window ? global.display.focus_window.get_title() : ''"))
            .remove(QLatin1Char('"'));
    if (kind_ == Kind::plasmaWayland) {
        // The prefix tells the answer from other lines in the log, and makes an empty title differ
        // from no answer at all.
        const QStringList lines = kwinScript(
            QStringLiteral("print('FOCUS ' + (workspace.activeClient ? workspace.activeClient.caption : ''));"));
        // "FOCUS " has 6 characters, so "FOCUS Settings" gives "Settings".
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("FOCUS ")))
                return line.mid(6);
        return QString();
    }
    return QString();
}

// Runs JavaScript inside the shell and returns its result as text. It works only while the test
// extension keeps the unsafe mode on; otherwise the shell refuses and the answer does not begin
// with true.
QString HeadlessDesktopSession::shellEval(const QString& script, bool* ok) const {
    const QByteArray answer =
        runTool(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.gnome.Shell"), QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Shell"),
                 QStringLiteral("--method"), QStringLiteral("org.gnome.Shell.Eval"), script});
    // (true, 'result')
    const bool ran = answer.startsWith("(true, ");
    if (ok)
        *ok = ran;
    // Covers a failed call and a script that threw. An empty text can also be a real result, so a
    // caller that must tell them apart passes `ok`.
    if (!ran)
        return QString();
    const QByteArray text = answer.trimmed();
    // Cuts off the 8 characters before the result and the 2 after it, 10 in all: (true, '1') has
    // 11 characters, so 1 is left. The trim before it matters, as a line end would shift the
    // count.
    return QString::fromUtf8(text.mid(8, text.size() - 10));
}

// Runs a script in KWin and returns the lines it printed. KWin gives no result back over the bus,
// so the text is fetched from its log, where the logging rule set in startKWinWayland() makes it
// appear. Empty when the script could not be written or its end did not show within 10 seconds.
QStringList HeadlessDesktopSession::kwinScript(const QString& script) const {
    // Each run prints between markers of its own into KWin's log.
    const QString marker = QStringLiteral("SCRIPT-%1").arg(++scripts_);
    const QString path = dir_.filePath(marker + QStringLiteral(".js"));
    {
        // The block closes the file, and so writes it out, before KWin is asked to load it.
        QFile file(path);
        const QByteArray text =
            ("print('" + marker + " BEGIN');\n" + script + "\nprint('" + marker + " END');\n").toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
    }
    const QStringList call{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                           QStringLiteral("org.kde.KWin"), QStringLiteral("--object-path")};
    // Loaded, then started with whatever else is loaded and not yet running.
    runTool(QStringLiteral("gdbus"),
            call + QStringList{QStringLiteral("/Scripting"), QStringLiteral("--method"),
                               QStringLiteral("org.kde.kwin.Scripting.loadScript"), path, marker});
    runTool(QStringLiteral("gdbus"), call + QStringList{QStringLiteral("/Scripting"), QStringLiteral("--method"),
                                                        QStringLiteral("org.kde.kwin.Scripting.start")});
    QStringList lines;
    waitFor(
        [&] {
            // The log that spawn() set up for KWin. It grows with every script, so it is read from
            // the start each time and searched for this run's markers.
            QFile log(dir_.filePath(QStringLiteral("kwin.log")));
            if (!log.open(QIODevice::ReadOnly))
                return false;
            const QString text = QString::fromUtf8(log.readAll());
            // The blank after the number keeps runs apart: "SCRIPT-1 BEGIN" is not found in
            // "SCRIPT-10 BEGIN". Until the end marker is there the output may be incomplete, so
            // the wait goes on.
            const qsizetype begin = text.indexOf(marker + QStringLiteral(" BEGIN"));
            const qsizetype end = text.indexOf(marker + QStringLiteral(" END"));
            if (begin < 0 || end < 0)
                return false;
            // mid(1) drops the line with the first marker. The text stops right before the end
            // marker, so the last piece is only what the log puts ahead of it, often an empty
            // line. Callers should look for a prefix and not count lines.
            for (QString line : text.mid(begin, end - begin).split(QLatin1Char('\n')).mid(1)) {
                // "js: TEXT"
                const qsizetype js = line.indexOf(QLatin1String("js: "));
                // Drops the log's own prefix up to and including "js: ", 4 characters long. A line
                // without it, such as the second line of a printed text, is kept whole.
                lines += js >= 0 ? line.mid(js + 4) : line;
            }
            return true;
        },
        10000);
    // Unloaded under the name it was loaded with, and only after its output was read, so that
    // scripts do not pile up in KWin over a long test.
    runTool(QStringLiteral("gdbus"), call + QStringList{QStringLiteral("/Scripting"), QStringLiteral("--method"),
                                                        QStringLiteral("org.kde.kwin.Scripting.unloadScript"), marker});
    return lines;
}
