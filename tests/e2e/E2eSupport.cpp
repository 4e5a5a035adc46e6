// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"

#include "HeadlessDesktopSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/statvfs.h>
#include <utility>

// Helpers for tests that drive the program from outside on a headless desktop. AppUnderTest runs
// it with a home and settings file of its own; windows are found with xdotool, the tray menu and
// notifications over D-Bus. E2eFixture has dbus-monitor write a log that is parsed afresh when
// asked, and its start() must succeed before the other methods, which use the desktop it makes.
// Further functions unpack the built package for a session and judge screenshots by their pixels.
// Waiting is done by polling until a deadline.
AppUnderTest::AppUnderTest(const HeadlessDesktop& desktop, const QString& program)
    : desktop_(desktop), program_(program) {
    QDir(home_.path()).mkpath(QStringLiteral(".config/halvory"));
}

AppUnderTest::~AppUnderTest() {
    stop();
}

// The new file holds just the given values: a key that the old file had and the map lacks is gone
// afterwards.
void AppUnderTest::writePreferences(const QVariantMap& values) const {
    const QString path = preferencesPath();
    const QString fresh = path + QStringLiteral(".new");
    // QSettings would load a leftover file and keep its keys beside the new ones.
    QFile::remove(fresh);
    {
        // The block ends the QSettings object before the rename, since its destructor writes what
        // is still pending. Renamed sooner, the file could be missing or incomplete.
        QSettings file(fresh, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
    }
    // Swapped in whole, so the running program never reads half a file.
    ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData());
}

// Looks into the file the program itself uses, so a test sees what the program saved; a missing
// key gives an invalid QVariant.
QVariant AppUnderTest::preference(const QString& key) const {
    QSettings file(preferencesPath(), QSettings::IniFormat);
    return file.value(key);
}

bool AppUnderTest::start(const QStringList& extraEnvironment) {
    QProcessEnvironment env = desktop_.environment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    // The history too stays in the test's home, never in a folder that outlives the test.
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome());
    // LC_ALL outranks LANG and the single LC_ variables. LANGUAGE is a separate list of preferred
    // languages and could still choose the texts if it were inherited.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    // No system bus unless a test brings one.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home() + QStringLiteral("/no-system-bus"));
    // Applied last, so a test can replace what is set above. Only the first "=" splits: "A=b=c"
    // sets A to "b=c".
    for (const QString& entry : extraEnvironment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    // Output kept from an earlier run must not mix with that of the new one.
    out_.clear();
    err_.clear();
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(home());
    process_.start(program_, {});
    // True means that the process runs, not that it has shown a window or a tray item; tests wait
    // for those separately.
    return process_.waitForStarted(10000);
}

void AppUnderTest::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // Once the process has ended, the two calls below move its last output into out_ and err_,
    // where a test can still read it.
    endProcess(process_);
    standardOutput();
    standardError();
}

QByteArray AppUnderTest::standardOutput() {
    // Reading empties the QProcess buffer, so the pieces are gathered here and a call returns the
    // output since start(), not just the news.
    out_ += process_.readAllStandardOutput();
    return out_;
}

QByteArray AppUnderTest::standardError() {
    err_ += process_.readAllStandardError();
    return err_;
}

namespace {

// Takes xdotool's list of window ids, one to a line, and runs the tool twice more for each id. The
// result is a snapshot: a window may move or close afterwards.
QList<DesktopWindow> describe(const HeadlessDesktop& desktop, const QByteArray& ids) {
    QList<DesktopWindow> windows;
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        DesktopWindow window;
        window.id = QString::fromLatin1(id.trimmed());
        window.name = QString::fromUtf8(
            desktop.runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window.id}).trimmed());
        const QByteArray shell = desktop.runTool(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window.id});
        QMap<QByteArray, int> values;
        // The shell form has one "KEY=number" to a line, such as "WIDTH=640". Lines without a key
        // are passed over, and a value that is absent reads as 0 below, so a window without
        // geometry gets an empty frame.
        for (const QByteArray& line : shell.split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1).toInt());
        window.frame = QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
        windows += window;
    }
    return windows;
}

} // namespace

QList<DesktopWindow> visibleWindowsOf(const HeadlessDesktop& desktop, qint64 pid) {
    return describe(
        desktop, desktop.runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--pid"), QString::number(pid)}));
}

// xdotool takes the pattern as an unanchored regular expression: a plain word also finds longer
// titles that contain it, and special characters need escaping.
QList<DesktopWindow> visibleWindowsNamed(const HeadlessDesktop& desktop, const QString& pattern) {
    return describe(
        desktop, desktop.runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--name"), pattern}));
}

// Walks the log once. A Notify call is stored with its arguments, and a later method return is
// matched to it to fill in the id the server gave. One pass is enough because a return follows its
// call. A log that cannot be opened gives an empty list, the same as one without calls.
QList<NotifyCall> readNotifyCalls(const QString& monitorLog) {
    QFile file(monitorLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Serials count per connection: a call is known by its sender and serial, a return by its
    // destination and reply serial.
    static const QRegularExpression callPattern(QStringLiteral(R"(\bsender=(\S+) .*\bserial=(\d+))"));
    static const QRegularExpression returnPattern(QStringLiteral(R"(\bdestination=(\S+) .*\breply_serial=(\d+))"));
    static const QRegularExpression stringPattern(QStringLiteral(R"re(^\s*string "(.*)"$)re"));
    static const QRegularExpression uintPattern(QStringLiteral(R"(^\s*uint32 (\d+)$)"));
    static const QRegularExpression bytePattern(QStringLiteral(R"(^\s*variant\s+byte (\d+)$)"));

    QList<NotifyCall> calls;
    // The key is sender and serial, such as ":1.7/12", because a serial alone can occur on several
    // connections.
    QHash<QString, qsizetype> bySerial; // serial of a call → index in calls
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QLatin1String("method call")) && line.contains(QLatin1String("member=Notify"))) {
            NotifyCall call;
            const QRegularExpressionMatch key = callPattern.match(line);
            const QString serial = key.captured(1) + QLatin1Char('/') + key.captured(2);
            // app name, replaces id, icon, summary, body follow in that order.
            QStringList strings;
            // The argument lines reach up to the next message header, where j stops.
            qsizetype j = i + 1;
            for (; j < lines.size() && !lines[j].startsWith(QLatin1String("method")) &&
                   !lines[j].startsWith(QLatin1String("signal"));
                 ++j) {
                const QRegularExpressionMatch s = stringPattern.match(lines[j]);
                if (s.hasMatch())
                    strings += s.captured(1);
                const QRegularExpressionMatch u = uintPattern.match(lines[j]);
                // The replaces id stands between the app name and the icon, so exactly one string
                // has been seen by then. Without this test a uint32 among the hints could
                // overwrite it.
                if (u.hasMatch() && strings.size() == 1)
                    call.replacesId = u.captured(1).toUInt();
                // Urgency is the hint that is sent as a byte, so it is known by the type of its
                // value and not by the name on the line before.
                const QRegularExpressionMatch b = bytePattern.match(lines[j]);
                if (b.hasMatch())
                    call.urgency = b.captured(1).toInt();
                // A hint's name and value stand on successive lines, so the value is looked for
                // one line ahead; the bound guards against a log that ends between them.
                if (lines[j].contains(QLatin1String("string \"sound-name\"")) && j + 1 < lines.size()) {
                    const QRegularExpressionMatch v =
                        QRegularExpression(QStringLiteral(R"re(variant\s+string "(.*)")re")).match(lines[j + 1]);
                    if (v.hasMatch())
                        call.soundName = v.captured(1);
                }
            }
            // Index 1 is the icon, which is left out; strings after the fourth belong to actions
            // and hints. With fewer than four the call still counts, but its texts stay empty.
            if (strings.size() >= 4) {
                call.appName = strings[0];
                call.summary = strings[2];
                call.body = strings[3];
            }
            // Taken before the append, the size is the index the call is about to get.
            bySerial.insert(serial, calls.size());
            calls += call;
            // The loop adds one again, so the header that ended this block is looked at next and a
            // Notify call right behind it is not lost.
            i = j - 1;
        } else if (line.startsWith(QLatin1String("method return"))) {
            const QRegularExpressionMatch key = returnPattern.match(line);
            const QString reply = key.captured(1) + QLatin1Char('/') + key.captured(2);
            // The log holds returns to other calls too; those find no key here. A call whose
            // return is not yet in the log keeps the default id.
            if (bySerial.contains(reply) && i + 1 < lines.size()) {
                const QRegularExpressionMatch u = uintPattern.match(lines[i + 1]);
                if (u.hasMatch())
                    calls[bySerial.value(reply)].returnedId = u.captured(1).toUInt();
            }
        }
    }
    return calls;
}

E2eFixture::E2eFixture(const QString& artifactsDir, HeadlessDesktop::Options options)
    : artifacts_(artifactsDir), options_(options) {}

E2eFixture::~E2eFixture() = default;

// Makes the artifacts folder, then the desktop, then the monitor on that desktop's bus. When it
// returns true the monitor is listening, so notifications sent from then on are logged.
bool E2eFixture::start(QString* error) {
    QString why;
    // The reason is gathered in a local string so that the steps below work alike when the caller
    // passes no error pointer.
    const auto fail = [&] {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(artifacts_)) {
        why = QStringLiteral("cannot make ") + artifacts_;
        return fail();
    }
    desktop_ = std::make_unique<HeadlessDesktop>(options_);
    if (!desktop_->start(&why)) {
        // What the desktop's programs said, before their folder goes.
        for (const QString& log : QDir(desktop_->workDir()).entryList({QStringLiteral("*.log")})) {
            // At most 4000 bytes of each log, to keep the failure message readable.
            QFile file(desktop_->workDir() + QLatin1Char('/') + log);
            if (file.open(QIODevice::ReadOnly))
                why += QStringLiteral("\n== ") + log + QLatin1Char('\n') + QString::fromLocal8Bit(file.read(4000));
        }
        return fail();
    }
    monitorLog_ = desktop_->workDir() + QStringLiteral("/notify-monitor.log");
    // A return names no member to filter by, so the second rule lets through the returns on the
    // whole bus; readNotifyCalls() picks out those that answer a Notify.
    if (desktop_->spawn(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--session"),
                         QStringLiteral("interface='org.freedesktop.Notifications',member='Notify'"),
                         QStringLiteral("type='method_return'")},
                        monitorLog_) <= 0) {
        why = QStringLiteral("dbus-monitor did not start");
        return fail();
    }
    // It writes a line once it listens.
    if (!QTest::qWaitFor([this] { return QFileInfo(monitorLog_).size() > 0; }, 10000)) {
        why = QStringLiteral("dbus-monitor is not listening");
        return fail();
    }
    return true;
}

void E2eFixture::init(bool closeBubbles) {
    if (closeBubbles)
        desktop_->notificationHistory(); // closes what earlier tests left on screen
    // Marks where this test's calls begin: with 7 calls in the log, notifyCallsSinceInit() starts
    // at index 7. The log is not cut between tests, so a call from an earlier test that arrives
    // late counts for the current one.
    callsBefore_ = readNotifyCalls(monitorLog_).size();
}

void E2eFixture::cleanup() const {
    // Qt Test still knows the result and the name of the test function while its cleanup runs, so
    // the picture can be named after it.
    if (QTest::currentTestFailed())
        shoot(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()));
}

QList<NotifyCall> E2eFixture::notifyCallsSinceInit() const {
    return readNotifyCalls(monitorLog_).mid(callsBefore_);
}

void E2eFixture::shoot(const QString& name, const std::optional<DesktopWindow>& window) const {
    const QString path = artifacts_ + QLatin1Char('/') + name + QStringLiteral(".png");
    desktop_->screenshot(path);
    // Cut from the file just written. The frame is in screen coordinates and as old as the
    // DesktopWindow passed in, so a window that has moved since is cut at its former place.
    if (window)
        QImage(path).copy(window->frame).save(artifacts_ + QLatin1Char('/') + name + QStringLiteral("-window.png"));
}

// Asks for the tree below the root item 0, with depth -1 for no limit and an empty list of names
// for every property. The answer is dbus-send's text, and empty when no item or menu is
// registered.
QString E2eFixture::exportedMenuLayout() const {
    const auto [service, path] = exportedMenuAddress();
    if (service.isEmpty() || path.isEmpty())
        return {};
    return QString::fromUtf8(desktop_->runTool(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + service, path,
         QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("int32:0"), QStringLiteral("int32:-1"),
         QStringLiteral("array:string:")}));
}

QString E2eFixture::exportedItemId(const QString& label) const {
    const QString layout = exportedMenuLayout();
    // The quotes make it the whole label: "Verlauf" does not find "Verlauf …". If a label occurs
    // twice, the first one counts.
    const qsizetype at = layout.indexOf(QLatin1Char('"') + label + QLatin1Char('"'));
    if (at < 0)
        return {};
    // The row's id is the last one opened before its label.
    QRegularExpressionMatchIterator ids =
        QRegularExpression(QStringLiteral(R"(struct \{\s+int32 (\d+))")).globalMatch(layout.left(at));
    QString id;
    // Runs through to the last match, the one nearest to the label.
    while (ids.hasNext())
        id = ids.next().captured(1);
    return id;
}

void E2eFixture::clickExportedItem(const QString& label) const {
    const auto [service, path] = exportedMenuAddress();
    const QString id = exportedItemId(label);
    // A failed check returns from this function only: the test is marked as failed, but its caller
    // goes on unless it looks. The message is the whole layout, so the labels that were there can
    // be seen.
    QVERIFY2(!id.isEmpty(), qPrintable(exportedMenuLayout()));
    bool ok = false;
    // Sends what a tray host sends for a click: the item's id, the event name, unused data and a
    // timestamp of 0. Asking for the reply makes dbus-send wait for the answer, so ok covers the
    // call itself.
    desktop_->runTool(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=") + service, path, QStringLiteral("com.canonical.dbusmenu.Event"),
                       QStringLiteral("int32:") + id, QStringLiteral("string:clicked"),
                       QStringLiteral("variant:int32:0"), QStringLiteral("uint32:0")},
                      &ok);
    QVERIFY(ok);
}

void E2eFixture::xdotool(const QStringList& arguments) const {
    bool ok = false;
    desktop_->runTool(QStringLiteral("xdotool"), arguments, &ok);
    // The message is the argument list, which tells which of a test's many xdotool steps failed.
    QVERIFY2(ok, qPrintable(arguments.join(QLatin1Char(' '))));
}

// Looks before it checks the clock, so a timeout of 0 still gives one try. The time spent inside
// find() comes on top: a slow search can end after the timeout and its window still counts.
std::optional<DesktopWindow> E2eFixture::waitForWindow(const std::function<std::optional<DesktopWindow>()>& find,
                                                       int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (std::optional<DesktopWindow> found = find())
            return found;
        if (deadline.hasExpired())
            return std::nullopt;
        // Keeps Qt's event loop running between tries, which a plain sleep would not.
        QTest::qWait(100);
    }
}

std::optional<DesktopWindow> E2eFixture::waitForWindowNamed(const QString& pattern, int timeoutMs) const {
    return waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            const QList<DesktopWindow> windows = visibleWindowsNamed(*desktop_, pattern);
            if (windows.isEmpty())
                return std::nullopt;
            // With several matches the first that xdotool lists is taken, so the pattern should
            // fit one window.
            return windows.first();
        },
        timeoutMs);
}

std::optional<DesktopWindow> E2eFixture::waitForDialogOf(qint64 pid, int timeoutMs) const {
    return waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            // The minimum size passes over small windows of the same program: a 24 by 24 icon
            // window is skipped, a 400 by 200 dialog is taken.
            for (const DesktopWindow& window : visibleWindowsOf(*desktop_, pid))
                if (window.frame.width() > 100 && window.frame.height() > 60)
                    return window;
            return std::nullopt;
        },
        timeoutMs);
}

void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // A process that does not end on SIGTERM within five seconds is killed. Both waits are
    // bounded, so a hanging child holds up the test for about ten seconds at most.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Counts the blocks open to ordinary users, in units of f_frsize and decimal gigabytes: 25,000,000
// blocks of 4096 bytes are 102.4 GB. On failure it gives NaN, for which comparisons such as < are
// false.
double freeGBOfRoot() {
    struct statvfs info {};
    if (statvfs("/", &info) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) / 1e9;
}

QProcessEnvironment appHomeWithYellowWarning(const HeadlessDesktopSession& session) {
    session.userFolder(QStringLiteral("app-home"));
    session.userFolder(QStringLiteral("app-home/.config"));
    const QString config = session.userFolder(QStringLiteral("app-home/.config/halvory"));
    {
        // Places the limits around the space that is free now, so the warning is yellow on any
        // machine: with 102.4 GB free, yellow starts below 1103 GB and red below 51 GB. The block
        // writes the file before a program can be started with it.
        const double freeGB = freeGBOfRoot();
        QSettings file(config + QStringLiteral("/halvory.conf"), QSettings::IniFormat);
        file.setValue(QStringLiteral("didSetupLogin"), true);
        file.setValue(QStringLiteral("yellowGB"), std::ceil(freeGB) + 1000.0);
        file.setValue(QStringLiteral("redGB"), std::floor(freeGB / 2.0));
    }
    QProcessEnvironment env = session.environment();
    // Has to be the same folder as the one made above, or the program would start without these
    // settings.
    const QString home = session.workDir() + QStringLiteral("/app-home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return env;
}

qint64 spawnInstalledWithYellowWarning(HeadlessDesktopSession& session, const QString& root) {
    QProcessEnvironment env = appHomeWithYellowWarning(session);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return session.spawn(root + QStringLiteral("/usr/bin/halvory"), {}, env, QStringLiteral("halvory.log"));
}

// Gives the bus name of the first tray item the watcher lists, or an empty string when there is
// none; polled, it tells when the program's icon has arrived.
QString registeredTrayItem(const HeadlessDesktopSession& session) {
    const QByteArray answer = session.runTool(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
         QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.kde.StatusNotifierWatcher"),
         QStringLiteral("RegisteredStatusNotifierItems")});
    // An entry is bus name and object path in one quoted string: from ':1.23/StatusNotifierItem'
    // the part between quote and slash is ":1.23".
    const qsizetype start = answer.indexOf('\'');
    const qsizetype slash = answer.indexOf('/', start);
    return start < 0 || slash < 0 ? QString() : QString::fromLatin1(answer.mid(start + 1, slash - start - 1));
}

// Builds the package and extracts it below root instead of installing it. This needs no
// administrator rights, leaves the system's package database alone and does not run the package's
// scripts.
bool unpackThisBuildsPackage(const QString& buildDir, const QString& cpack, const QString& root, QString* error) {
    // False as well when the program cannot be started or takes more than ten minutes.
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(600000))
            return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    QTemporaryDir packageDir;
    if (!run(cpack, {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                     buildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), packageDir.path()}))
        return *error = QStringLiteral("cpack failed"), false;
    const QStringList debs = QDir(packageDir.path()).entryList({QStringLiteral("*.deb")});
    // The folder is new, so whatever lies there comes from this run. More than one package would
    // leave open which to unpack.
    if (debs.size() != 1)
        return *error = QStringLiteral("cpack made %1 packages").arg(debs.size()), false;
    if (!run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), packageDir.filePath(debs.first()), root}))
        return *error = QStringLiteral("dpkg-deb could not unpack ") + debs.first(), false;
    return true;
}

QString startWithThisBuildsPackage(HeadlessDesktopSession& session, const QString& buildDir, const QString& cpack,
                                   QString* error) {
    const QString root = session.workDir() + QStringLiteral("/installed");
    if (!unpackThisBuildsPackage(buildDir, cpack, root, error))
        return {};
    // Set before the start, so that the session has the tree from its beginning.
    session.setInstalledTree(root);
    if (!session.start(error))
        return {};
    return root;
}

qint64 startInstalledWithYellowWarning(HeadlessDesktopSession& session, const QString& buildDir, const QString& cpack,
                                       QString* root, QString* error) {
    *root = startWithThisBuildsPackage(session, buildDir, cpack, error);
    // An empty root stands for a failed package or session, and error is already set then. If just
    // the program fails to start, root stays filled.
    if (root->isEmpty())
        return -1;
    const qint64 pid = spawnInstalledWithYellowWarning(session, *root);
    if (pid <= 0)
        *error = QStringLiteral("the installed program did not start");
    return pid > 0 ? pid : -1;
}

// For a test's cleanup while the session still runs: afterwards there is no screen left to
// picture.
void keepEvidenceOfFailure(const HeadlessDesktopSession& session, const QString& artifacts, const QString& prefix) {
    if (!QTest::currentTestFailed())
        return;
    session.screenshot(artifacts + QStringLiteral("/%1-failed-%2.png").arg(prefix, QTest::currentTestFunction()));
    qInfo("%s", qPrintable(session.logs()));
}

namespace {

// The box around the pixels of `within` for which `lit(x, y)` holds.
QRect boxWhere(const QRect& within, const std::function<bool(int, int)>& lit) {
    // Starts as a null rectangle, which uniting simply replaces with the first pixel. Pixels at
    // (3,4) and (10,6) give x 3 to 10 and y 4 to 6, so 8 by 3; with no pixel found the box stays
    // empty.
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (lit(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Cut to the picture first, because pixel() outside it is invalid. A colour such as (245,200,30)
// counts; white fails on green and blue, and a pure yellow (255,255,0) on its green.
QRect warningYellowBox(const QImage& shot, const QRect& area) {
    return boxWhere(area.intersected(shot.rect()), [&](int x, int y) {
        const QColor c = QColor::fromRgb(shot.pixel(x, y));
        return c.red() > 230 && c.green() > 180 && c.green() < 225 && c.blue() < 60;
    });
}

// Green has to stand out, not just be bright: (50,180,80) counts, while the greyish (100,150,110)
// fails because green leads red by only 50.
QRect appIconGreen(const QImage& shot, const QRect& area) {
    return boxWhere(area.intersected(shot.rect()), [&](int x, int y) {
        const QColor c = QColor::fromRgb(shot.pixel(x, y));
        return c.green() > 140 && c.red() < 110 && c.blue() < 120 && c.green() - c.red() > 70;
    });
}

// Compares the part both pictures share, pixel for pixel without tolerance. A difference in size
// alone is therefore not reported, and two null pictures give an empty box, as equal ones do.
QRect changedBox(const QImage& a, const QImage& b, const QRect& area) {
    return boxWhere(area.intersected(a.rect()).intersected(b.rect()),
                    [&](int x, int y) { return a.pixel(x, y) != b.pixel(x, y); });
}

// Asks once before looking at the clock, so ms of 0 gives one try. As ready() is called again and
// again, it should be cheap and free of side effects that add up.
bool eventually(const std::function<bool()>& ready, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

// Takes pictures until two in a row agree inside the area, then returns that area. What moves
// elsewhere on the screen, such as a clock, does not matter.
QImage settledPicture(const std::function<QImage()>& shoot, const QRect& area, int ms, const QString& evidence,
                      QString* why) {
    QImage shown = shoot();
    QImage before;
    const bool settled = eventually(
        [&] {
            // shoot() runs before the exchange, so the former picture moves to before and the new
            // one to shown. Null pictures are tested for because changedBox() would find no
            // difference between them.
            before = std::exchange(shown, shoot());
            return !shown.isNull() && !before.isNull() && changedBox(before, shown, area).isEmpty();
        },
        ms);
    if (settled)
        return shown.copy(area.intersected(shown.rect()));
    if (shown.isNull() || before.isNull()) {
        *why = QStringLiteral("no screenshot");
        return {};
    }
    // The last pair compared is kept, and the box in the message comes from the same pair, so the
    // files show the movement it names.
    before.save(evidence + QStringLiteral("-a.png"));
    shown.save(evidence + QStringLiteral("-b.png"));
    const QRect moved = changedBox(before, shown, area);
    *why = QStringLiteral("still moving after %1 ms at %2,%3 %4x%5 (%6-a.png, -b.png)")
               .arg(ms)
               .arg(moved.x())
               .arg(moved.y())
               .arg(moved.width())
               .arg(moved.height())
               .arg(evidence);
    return {};
}

// True once no row shows the placeholder for a size still being worked out. Without rows it is
// false, so a window not yet read does not pass for a measured one.
bool allMeasured(const QJsonObject& texts) {
    const QJsonArray rows = texts.value(QStringLiteral("rows")).toArray();
    for (const QJsonValue& row : rows) {
        if (row.toObject().value(QStringLiteral("size")).toString() == QStringLiteral("wird berechnet …"))
            return false;
    }
    return !rows.isEmpty();
}

double parseShownGB(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)(?:,(\d))? GB$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    return (match.captured(1) + QLatin1Char('.') +
            (match.captured(2).isEmpty() ? QStringLiteral("0") : match.captured(2)))
        .toDouble();
}

// The expected menu from top to bottom. An entry that ends in a space is the fixed start of a row
// whose value varies; the others are whole labels. everyRow() relies on that space, so a changed
// menu text has to be changed here too.
QStringList trayMenuRows() {
    return {QStringLiteral("Frei: "),
            QStringLiteral("Zusätzlich bereinigbar: "),
            QStringLiteral("Warnung: Gelb < "),
            QStringLiteral("Prognose: "),
            QStringLiteral("Jetzt prüfen"),
            QStringLiteral("Speicher freigeben …"),
            QStringLiteral("Verlauf …"),
            QStringLiteral("Schwellenwerte ändern …"),
            QStringLiteral("Prüfintervall"),
            QStringLiteral("Freien Speicher in der Menüleiste zeigen"),
            QStringLiteral("Bei Anmeldung starten"),
            QStringLiteral("Speicher verwalten …"),
            QStringLiteral("Halvory beenden")};
}

// The labels of the newest menu layout that `host` fetched from the item at `item` (GetLayout of
// the root), as the bus monitor's log shows the reply.
QStringList fetchedLabels(const QString& monitorLog, const QString& host, const QString& item) {
    QFile file(monitorLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression call(
        QStringLiteral(R"(^method call .*\bsender=(\S+) -> destination=(\S+) serial=(\d+) .*member=GetLayout$)"));
    static const QRegularExpression reply(
        QStringLiteral(R"(^method return .*\bsender=(\S+) -> destination=(\S+) serial=\d+ reply_serial=(\d+)$)"));
    static const QRegularExpression label(QStringLiteral(R"re(^\s*variant\s+string "(.*)"$)re"));
    // Serials of the root layout calls seen so far; a reply counts only if it answers one of them
    // and runs between the same two connections.
    QStringList serials;
    QStringList labels;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch c = call.match(lines[i]);
        // The root's layout: the first argument, the parent's id, is 0.
        if (c.hasMatch() && c.captured(1) == host && c.captured(2) == item && i + 1 < lines.size() &&
            lines[i + 1].trimmed() == QLatin1String("int32 0"))
            serials += c.captured(3);
        const QRegularExpressionMatch r = reply.match(lines[i]);
        if (!r.hasMatch() || r.captured(1) != item || r.captured(2) != host || !serials.contains(r.captured(3)))
            continue;
        // Cleared at each matching reply, so the last one in the log decides and labels of an
        // older menu do not mix in.
        labels.clear();
        // Argument lines are indented and a message header is not, so the first line without a
        // leading space ends the reply. The value follows on the line after "label", hence the
        // bound on j + 1.
        for (qsizetype j = i + 1; j + 1 < lines.size() && lines[j].startsWith(QLatin1Char(' ')); ++j)
            if (lines[j].trimmed() == QLatin1String("string \"label\"")) {
                const QRegularExpressionMatch l = label.match(lines[j + 1]);
                if (l.hasMatch())
                    labels += l.captured(1);
            }
    }
    return labels;
}

// Whether `labels` are the menu's rows, in order.
bool everyRow(const QStringList& labels) {
    const QStringList rows = trayMenuRows();
    if (labels.size() != rows.size())
        return false;
    // "Frei: 120 GB" fits the row "Frei: " by its start, while "Jetzt prüfen …" starts with "Jetzt
    // prüfen" but fails, as that row has to match whole.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!labels[i].startsWith(rows[i]) || (!rows[i].endsWith(QLatin1Char(' ')) && labels[i] != rows[i]))
            return false;
    return true;
}

// Goes from the tray watcher to the first registered item, then to the menu path in that item's
// Menu property. Callers check both parts for being empty, since either step can come back without
// an answer while the program is starting.
std::pair<QString, QString> E2eFixture::exportedMenuAddress() const {
    const auto send = [this](const QStringList& arguments) {
        return QString::fromUtf8(
            desktop().runTool(QStringLiteral("dbus-send"),
                              QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + arguments));
    };
    const QString items = send(
        {QStringLiteral("--dest=org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
         QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:org.kde.StatusNotifierWatcher"),
         QStringLiteral("string:RegisteredStatusNotifierItems")});
    // Splits an entry such as ":1.42/StatusNotifierItem" at its first slash into the bus name
    // ":1.42" and the object path "/StatusNotifierItem".
    const QRegularExpressionMatch item =
        QRegularExpression(QStringLiteral("string \"([^\"/]+)(/[^\"]*)\"")).match(items);
    if (!item.hasMatch())
        return {};
    const QString menuPath =
        QRegularExpression(QStringLiteral("object path \"([^\"]+)\""))
            .match(send({QStringLiteral("--dest=") + item.captured(1), item.captured(2),
                         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                         QStringLiteral("string:org.kde.StatusNotifierItem"), QStringLiteral("string:Menu")}))
            .captured(1);
    return {item.captured(1), menuPath};
}
