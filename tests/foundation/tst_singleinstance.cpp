// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HeadlessDesktop.h"
#include "PrivateBus.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The build has to define INSTANCE_PROBE as a string literal that holds the path of the probe
// program.
const QString kProbe = QStringLiteral(INSTANCE_PROBE);
// In milliseconds, and an upper limit only: the waits that use it end as soon as their condition
// holds.
const int kTimeout = 30000;

// These are the lines the probe prints, compared as whole strings, so a change of wording there
// has to be made here too. They tell which guards a launch holds: bus name and lock, one of them,
// or neither. isTheInstance() relies on the shared start "claimed ".
const QString kClaimedBus = QStringLiteral("claimed bus and lock");
const QString kClaimedBusOnly = QStringLiteral("claimed bus");
const QString kClaimedLock = QStringLiteral("claimed lock");
const QString kUnguarded = QStringLiteral("claimed unguarded");
const QString kGaveWay = QStringLiteral("gave way");

// One login session as the probes see it: a runtime folder of its own (mode 0700) and, when asked
// for, a private session bus; without one, the bus address leads nowhere.
class Session {
public:
    // `busPolicy` goes into the bus's default policy after the shared rules.
    explicit Session(bool withBus, const QByteArray& busPolicy = QByteArray()) {
        QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
        ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.remove(QStringLiteral("DISPLAY")); // no bus started through X11 either
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // The state folder's lock is the user's, not the session's: each test has its own.
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                            QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus")));
        if (withBus)
            startBus(busPolicy);
    }

    bool ready() const { return ready_; }
    QString runtimeDir() const { return dir_.filePath(QStringLiteral("runtime")); }
    QString lockPath() const { return runtimeDir() + QLatin1Char('/') + SingleInstance::lockFileName(); }
    QString folder() const { return dir_.path(); }
    QString stateLockPath() const { return dir_.filePath(QStringLiteral("state/halvory/instance.lock")); }
    QProcessEnvironment& environment() { return environment_; }
    // The same session for a launch that finds no bus.
    QProcessEnvironment environmentWithoutBus() const {
        QProcessEnvironment without = environment_;
        without.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus")));
        return without;
    }

private:
    void startBus(const QByteArray& policy) {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        ready_ = false;
        if (!HeadlessDesktop::writeBusConfig(config, QStringLiteral("session"),
                                             QStringLiteral("unix:dir=") + dir_.path()))
            return;
        if (!policy.isEmpty()) {
            QFile file(config);
            if (!file.open(QIODevice::ReadOnly))
                return;
            QByteArray text = file.readAll();
            file.close();
            text.replace("</policy>", policy + "\n  </policy>");
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
                return;
        }
        if (!bus_.start(config))
            return;
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        ready_ = true;
    }

    QTemporaryDir dir_;
    PrivateBus bus_;
    QProcessEnvironment environment_;
    bool ready_ = true;
};

// One launch of the probe, which starts as the program does up to the instance check.
class Probe {
public:
    // The constructor only starts the process and does not wait. Several probes can thus be set
    // off together, and a test that needs an order calls outcome() before it starts the next one.
    Probe(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
        process_.setProcessEnvironment(environment);
        // Error output goes to that of the test, which keeps it readable in the log and out of the
        // lines that are compared.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(kProbe, arguments);
    }
    // A launch by the user nobody (setpriv execs the probe in its own place).
    enum AsNobody { asNobody };
    // The second argument serves only to pick this constructor. Changing the user needs root, so
    // the test that uses it checks for that first.
    Probe(const QProcessEnvironment& environment, AsNobody) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                   QStringLiteral("--clear-groups"), kProbe});
    }
    // A failed check leaves the test function early; killing here keeps its probes from running
    // on. SIGKILL also ends a probe that is stopped.
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // What the instance check found: a "claimed …" line or "gave way"; empty if nothing came.
    QString outcome() {
        (void)QTest::qWaitFor([this] { return !firstLine().isEmpty() || process_.state() == QProcess::NotRunning; },
                              kTimeout);
        // Reads once more after the wait, so a line that arrived together with the end of the
        // process is still found. The output is kept, so a later call returns the same first line
        // again, which some tests use to compare the exact claim at the end.
        return firstLine();
    }
    // How often `line` has been printed so far.
    int count(const QString& line) { return lines().count(line); }
    // Collects what has arrived since the last call and splits the whole output so far. Since each
    // call reads anew, the QTRY macros can repeat it until an expected line turns up.
    QStringList lines() {
        out_ += process_.readAllStandardOutput();
        return QString::fromLatin1(out_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // True when the probe ended by itself with status 0.
    bool endsWithZero() {
        // waitForFinished() returns false for a process that has already ended, so the state is
        // looked at first. A probe killed by a signal fails the check for a normal exit.
        return (process_.state() == QProcess::NotRunning || process_.waitForFinished(kTimeout)) &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    // For a running probe only: processId() is 0 after the end, and kill() with 0 signals the
    // caller's own process group.
    void signal(int number) const { ::kill(pid(), number); }
    // SIGKILL leaves the probe no chance to tidy up. The wait makes sure that it has really ended
    // before the next launch looks for it.
    void killHard() {
        signal(SIGKILL);
        process_.waitForFinished(kTimeout);
    }

private:
    QString firstLine() {
        const QStringList all = lines();
        return all.isEmpty() ? QString() : all.first();
    }

    QProcess process_;
    // Holds the output from the start and is never shortened, since firstLine() and the counts
    // depend on the earliest lines.
    QByteArray out_;
};

} // namespace

// The instance check of real processes: on a private session bus, and by the lock in the runtime
// folder where there is no bus.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFileInfo(kProbe).isExecutable()); }

    void aLaterLaunchGivesWay_data() { busOrLock(); }
    void aLaterLaunchGivesWay() {
        QFETCH(bool, withBus);
        QFETCH(QString, claimed);
        Session session(withBus);
        QVERIFY(session.ready());
        Probe first(session.environment());
        // Waiting for the claim before the loop fixes the order: the launches below meet an
        // instance that is already in place.
        QCOMPARE(first.outcome(), claimed);
        for (int i = 0; i < 2; ++i) {
            Probe later(session.environment());
            QCOMPARE(later.outcome(), kGaveWay);
            QVERIFY(later.endsWithZero());
        }
        // On the bus, each later launch asked the running one to show itself.
        if (withBus)
            QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("activated")), 2, kTimeout);
        // Giving way must cost the running instance nothing, so it still has to be alive after
        // both later launches.
        QVERIFY(first.running());
    }

    void launchesAtOnceMakeExactlyOneInstance_data() { busOrLock(); }
    void launchesAtOnceMakeExactlyOneInstance() {
        QFETCH(bool, withBus);
        QFETCH(QString, claimed);
        Session session(withBus);
        QVERIFY(session.ready());
        const int launches = 5;
        // Each round ends by killing the winner, whose place the next round must get.
        for (int round = 0; round < 3; ++round) {
            // A QProcess cannot be copied or moved, so the vector holds pointers. It is emptied at
            // the end of each round, which also ends probes that are still running.
            std::vector<std::unique_ptr<Probe>> probes;
            // The whole batch is started before the first outcome is awaited, so that the launches
            // really compete.
            for (int i = 0; i < launches; ++i)
                probes.push_back(std::make_unique<Probe>(session.environment()));
            Probe* winner = nullptr;
            for (const auto& probe : probes) {
                const QString outcome = probe->outcome();
                if (outcome == claimed) {
                    QVERIFY2(!winner, "two launches both became the instance");
                    winner = probe.get();
                } else {
                    QCOMPARE(outcome, kGaveWay);
                    QVERIFY(probe->endsWithZero());
                }
            }
            // Together with the check in the loop this means exactly one: a second winner fails
            // there, none at all fails here.
            QVERIFY(winner);
            // Of five launches four give way, and on the bus each of them has activated the winner
            // once.
            if (withBus)
                QTRY_COMPARE_WITH_TIMEOUT(winner->count(QStringLiteral("activated")), launches - 1, kTimeout);
            QVERIFY(winner->running());
            // A hard kill lets the winner release nothing itself, so the next round shows that the
            // claim ends with the process.
            winner->killHard();
        }
    }

    void aKilledInstanceDoesNotBlockTheNext_data() {
        QTest::addColumn<bool>("withBus");
        QTest::addColumn<QString>("claimed");
        QTest::addColumn<bool>("childLives");
        QTest::newRow("bus: killed") << true << kClaimedBus << false;
        QTest::newRow("bus: killed, its child still runs") << true << kClaimedBus << true;
        QTest::newRow("lock: killed, the lock file stays behind") << false << kClaimedLock << false;
        QTest::newRow("lock: killed, its child still runs") << false << kClaimedLock << true;
    }
    void aKilledInstanceDoesNotBlockTheNext() {
        QFETCH(bool, withBus);
        QFETCH(QString, claimed);
        QFETCH(bool, childLives);
        Session session(withBus);
        QVERIFY(session.ready());
        // With --spawn-child the probe starts a child that outlives it, and prints a second line
        // with the child's process id.
        Probe first(session.environment(), childLives ? QStringList{QStringLiteral("--spawn-child")} : QStringList());
        QCOMPARE(first.outcome(), claimed);
        pid_t child = -1;
        if (childLives) {
            QTRY_COMPARE_WITH_TIMEOUT(first.lines().size(), 2, kTimeout);
            // The id is what follows the first space of the second line. Text that is no number
            // turns into 0 and is caught by the next check.
            child = first.lines().at(1).section(QLatin1Char(' '), 1).toInt();
            QVERIFY(child > 0);
        }
        // Only the probe is killed. A child can hold on to open files or sockets it inherited, and
        // such a leftover must not count as a running instance.
        first.killHard();
        // The file by itself is no claim: it is still there after the kill, and the next launch
        // gets the lock all the same.
        if (!withBus)
            QVERIFY(QFileInfo::exists(session.lockPath()));

        // A short wait for an answer: an instance that still seemed to run would cost only that.
        Probe next(session.environment(), {QStringLiteral("--answer-timeout=3000")});
        const QString outcome = next.outcome();
        // The child is killed after the outcome is known, so it was alive during the launch, but
        // before the comparison, because a failed QCOMPARE returns at once and would leave it
        // running.
        if (child > 0)
            ::kill(child, SIGKILL);
        QCOMPARE(outcome, claimed);
    }

    void aLaterLaunchHandsItsTokensToTheRunningOne_data() {
        QTest::addColumn<QString>("waylandToken");
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<QStringList>("received");
        QTest::newRow("a Wayland launcher's token")
            << QStringLiteral("wayland-token-1") << QString()
            << QStringList{QStringLiteral("platform data activation-token=wayland-token-1")};
        QTest::newRow("an X11 launcher's startup id")
            << QString() << QStringLiteral("launcher-42_TIME1234")
            << QStringList{QStringLiteral("platform data desktop-startup-id=launcher-42_TIME1234")};
        QTest::newRow("both") << QStringLiteral("t") << QStringLiteral("s")
                              << QStringList{QStringLiteral("platform data activation-token=t"),
                                             QStringLiteral("platform data desktop-startup-id=s")};
        // Without tokens the running instance still prints "activated", but no platform data
        // before it.
        QTest::newRow("none") << QString() << QString() << QStringList();
    }
    void aLaterLaunchHandsItsTokensToTheRunningOne() {
        QFETCH(QString, waylandToken);
        QFETCH(QString, startupId);
        QFETCH(QStringList, received);
        Session session(true);
        QVERIFY(session.ready());
        // The first launch's own tokens stay with it: they are not handed on later.
        QProcessEnvironment firstEnvironment = session.environment();
        firstEnvironment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("first-launch"));
        firstEnvironment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("first-launch"));
        Probe first(firstEnvironment);
        QCOMPARE(first.outcome(), kClaimedBus);

        QProcessEnvironment laterEnvironment = session.environment();
        // The test itself may have been started from a desktop that set these variables. Without
        // the removal, the row "none" would hand on such a token.
        laterEnvironment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        laterEnvironment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (!waylandToken.isEmpty())
            laterEnvironment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), waylandToken);
        if (!startupId.isEmpty())
            laterEnvironment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        Probe later(laterEnvironment);
        QCOMPARE(later.outcome(), kGaveWay);
        QVERIFY(later.endsWithZero());
        // The wait for "activated" comes before the full comparison because it is the last line
        // expected: by then the platform data must have been printed.
        QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("activated")), 1, kTimeout);
        // The claim in the first line is skipped, and the rest must match exactly and in order. A
        // token of the first launch would show up here as an extra line.
        QCOMPARE(first.lines().mid(1), received + QStringList{QStringLiteral("activated")});
    }

    void aHungInstanceKeepsItsPlace() {
        Session session(true);
        QVERIFY(session.ready());
        Probe first(session.environment());
        QCOMPARE(first.outcome(), kClaimedBus);
        // A stopped process keeps its connection and its name on the bus but answers nothing,
        // which is how a hung instance looks to a later launch.
        first.signal(SIGSTOP);
        // The later launch waits only a second for the answer. Running out of time must still lead
        // to giving way, not to taking over.
        Probe later(session.environment(), {QStringLiteral("--answer-timeout=1000")});
        const QString outcome = later.outcome();
        // Resumed before the checks, since the activation awaited below can only be handled by a
        // running process.
        first.signal(SIGCONT);
        QCOMPARE(outcome, kGaveWay);
        QVERIFY(later.endsWithZero());
        // The request waited on the bus and is answered once the instance runs again.
        QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("activated")), 1, kTimeout);
    }

    void aBusThatRefusesTheNameFallsBackToTheLock() {
        // The bus can be reached but denies ownership of this one name, which is a different case
        // from having no bus at all. Both launches then have only the lock to go by.
        Session session(true, "    <deny own=\"" + SingleInstance::busName().toLatin1() + "\"/>");
        QVERIFY(session.ready());
        Probe first(session.environment());
        QCOMPARE(first.outcome(), kClaimedLock);
        Probe later(session.environment());
        QCOMPARE(later.outcome(), kGaveWay);
        QVERIFY(later.endsWithZero());
    }

    // A launch off the bus next to one on it, in either order: the lock keeps the later one out.
    void oneInstanceWhetherOnABusOrNot_data() {
        QTest::addColumn<bool>("firstOnBus");
        QTest::newRow("on the bus first, then a launch without it") << true;
        QTest::newRow("without the bus first, then a launch on it") << false;
    }
    void oneInstanceWhetherOnABusOrNot() {
        QFETCH(bool, firstOnBus);
        Session session(true);
        QVERIFY(session.ready());
        // Both environments share one runtime folder and so one lock; they differ only in the bus
        // address.
        const QProcessEnvironment onBus = session.environment();
        const QProcessEnvironment offBus = session.environmentWithoutBus();
        Probe first(firstOnBus ? onBus : offBus);
        // Only the claim as such is checked at this point. Which guards it holds is compared near
        // the end, after the later launches have shown whether it keeps them out.
        QVERIFY(isTheInstance(first.outcome()));
        for (int i = 0; i < 2; ++i) {
            // The later launches come from the other side. With the first one off the bus, they
            // find the name free and are stopped by the lock alone.
            Probe later(firstOnBus ? offBus : onBus);
            QCOMPARE(later.outcome(), kGaveWay);
            QVERIFY(later.endsWithZero());
        }
        // A launch on the bus still reaches one that runs there.
        if (firstOnBus) {
            Probe later(onBus);
            QCOMPARE(later.outcome(), kGaveWay);
            QVERIFY(later.endsWithZero());
            // The count is 1 and not 3: the two launches without the bus gave way silently, and
            // only this one could reach the instance.
            QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("activated")), 1, kTimeout);
        }
        QVERIFY(first.running());
        // outcome() returns the stored first line again, so this compares the original claim.
        QCOMPARE(first.outcome(), firstOnBus ? kClaimedBus : kClaimedLock);
        // The one that gave way after getting the name let it go: once the first has gone, the
        // next launch on the bus gets both.
        first.killHard();
        Probe next(onBus, {QStringLiteral("--answer-timeout=3000")});
        QCOMPARE(next.outcome(), kClaimedBus);
    }

    // A runtime folder moved elsewhere and linked in, to a folder of the user's own with mode 0700.
    void aSymlinkedRuntimeFolderOfOnesOwnKeepsTheLock_data() { busOrLock(); }
    void aSymlinkedRuntimeFolderOfOnesOwnKeepsTheLock() {
        QFETCH(bool, withBus);
        Session session(withBus);
        QVERIFY(session.ready());
        // The link lies beside the runtime folder, and the variable is changed before the first
        // launch so that the probes and the copies made later go through it.
        const QString link = session.folder() + QStringLiteral("/link");
        QVERIFY(QFile::link(session.runtimeDir(), link));
        session.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), link);
        Probe first(session.environment());
        QVERIFY(isTheInstance(first.outcome()));
        // lockPath() uses the real folder, so finding the file there shows that the lock was made
        // through the link.
        QVERIFY(QFileInfo(session.lockPath()).isFile());
        Probe later(session.environment());
        QCOMPARE(later.outcome(), kGaveWay);
        QVERIFY(later.endsWithZero());
        // A launch without the bus, or with the folder under its real name, is kept out too.
        Probe offBus(session.environmentWithoutBus());
        QCOMPARE(offBus.outcome(), kGaveWay);
        // One launch comes through the link and one by the real path. Both must end up at the same
        // lock file, or each name would allow an instance of its own.
        QProcessEnvironment direct = session.environmentWithoutBus();
        direct.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.runtimeDir());
        Probe byRealName(direct);
        QCOMPARE(byRealName.outcome(), kGaveWay);
        QVERIFY(first.running());
        QCOMPARE(first.outcome(), withBus ? kClaimedBus : kClaimedLock);
    }

    // The same for an ordinary user: the link and the lock are theirs. Root, whose folder it is
    // not, is not let in by the link.
    void aSymlinkedRuntimeFolderOfAUsersOwnKeepsTheLock() {
        if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root and setpriv (util-linux) to run as another user");
        Session session(false);
        QCOMPARE(::chmod(QFile::encodeName(session.folder()).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(session.runtimeDir()).constData(), 65534, 65534), 0);
        const QString link = session.folder() + QStringLiteral("/link");
        QVERIFY(QFile::link(session.runtimeDir(), link));
        session.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), link);

        Probe first(session.environment(), Probe::asNobody);
        QCOMPARE(first.outcome(), kClaimedLock);
        Probe later(session.environment(), Probe::asNobody);
        QCOMPARE(later.outcome(), kGaveWay);
        QVERIFY(later.endsWithZero());
        struct stat lock {};
        QCOMPARE(::lstat(QFile::encodeName(session.lockPath()).constData(), &lock), 0);
        QVERIFY(S_ISREG(lock.st_mode));
        QCOMPARE(lock.st_uid, uid_t(65534));

        // Root may not write the state folder's parent either: it holds only the lock it made there.
        Probe asRoot(session.environment());
        QCOMPARE(asRoot.outcome(), kClaimedLock);
        QVERIFY(QFileInfo(session.stateLockPath()).isFile());
        QVERIFY(first.running());
    }

    // Without a runtime folder the bus name alone keeps a second launch out, as before.
    void withoutARuntimeFolderTheBusAloneGuards() {
        Session session(true);
        QVERIFY(session.ready());
        session.environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
        Probe first(session.environment());
        // The outcome differs from the usual one on a bus, which names the lock as well.
        QCOMPARE(first.outcome(), kClaimedBusOnly);
        Probe later(session.environment());
        QCOMPARE(later.outcome(), kGaveWay);
        QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("activated")), 1, kTimeout);
    }

    // Where the runtime folder cannot be trusted, nothing is made or opened through it, and the
    // program still starts, kept to one by the state folder's lock alone.
    void anUnsafeRuntimeFolderIsLeftAlone_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no XDG_RUNTIME_DIR") << "unset";
        QTest::newRow("a relative XDG_RUNTIME_DIR") << "relative";
        QTest::newRow("the folder is writable by others") << "writable";
        QTest::newRow("the folder belongs to another user") << "foreign";
        QTest::newRow("the folder is a symlink to a folder of one's own that others may enter")
            << "symlink to an open folder";
        QTest::newRow("the folder is a symlink to a folder of one's own that others may write to")
            << "symlink to a writable folder";
        QTest::newRow("the folder is a symlink to a folder of another user") << "symlink to a foreign folder";
        QTest::newRow("the lock file is a symlink to a file not there yet") << "symlinked lock";
        QTest::newRow("the lock file is a FIFO") << "fifo";
    }
    void anUnsafeRuntimeFolderIsLeftAlone() {
        QFETCH(QString, setup);
        Session session(false);
        QProcessEnvironment& env = session.environment();
        const QByteArray runtime = QFile::encodeName(session.runtimeDir());
        const QString target = session.folder() + QStringLiteral("/target");
        if (setup == QLatin1String("unset")) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else if (setup == QLatin1String("relative")) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime"));
        } else if (setup == QLatin1String("writable")) {
            QCOMPARE(::chmod(runtime.constData(), 0777), 0);
        } else if (setup == QLatin1String("foreign")) {
            if (geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(runtime.constData(), 65534, 65534), 0);
        } else if (setup.startsWith(QLatin1String("symlink to"))) {
            const QString link = session.folder() + QStringLiteral("/link");
            QVERIFY(QFile::link(session.runtimeDir(), link));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), link);
            if (setup == QLatin1String("symlink to an open folder")) {
                QCOMPARE(::chmod(runtime.constData(), 0755), 0);
            } else if (setup == QLatin1String("symlink to a writable folder")) {
                QCOMPARE(::chmod(runtime.constData(), 0777), 0);
            } else {
                if (geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(runtime.constData(), 65534, 65534), 0);
            }
        } else if (setup == QLatin1String("symlinked lock")) {
            QVERIFY(QFile::link(target, session.lockPath()));
        } else if (setup == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(session.lockPath()).constData(), 0600), 0);
        }

        Probe first(env);
        QCOMPARE(first.outcome(), kClaimedLock);
        QVERIFY(QFileInfo(session.stateLockPath()).isFile());
        Probe second(env);
        QCOMPARE(second.outcome(), kGaveWay);
        QVERIFY(second.endsWithZero());
        QVERIFY(!QFileInfo::exists(target));
        const QFileInfo lock(session.lockPath());
        if (setup == QLatin1String("symlinked lock"))
            QVERIFY(lock.isSymLink());
        else if (setup != QLatin1String("fifo"))
            QVERIFY2(!lock.exists(), "a lock file was made in a folder that cannot be trusted");
    }

    // Two sessions of one user, each on a bus of its own and without a runtime folder (a second
    // login over ssh, a nested desktop): the state folder's lock keeps the second copy out.
    void copiesOnTwoBusesWithoutARuntimeFolderMakeOneInstance() {
        Session session(true);
        Session other(true);
        QVERIFY(session.ready() && other.ready());
        QProcessEnvironment first = session.environment();
        QProcessEnvironment second = other.environment();
        first.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        second.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        second.insert(QStringLiteral("XDG_STATE_HOME"), first.value(QStringLiteral("XDG_STATE_HOME")));
        Probe running(first);
        QCOMPARE(running.outcome(), kClaimedBusOnly);
        Probe later(second);
        QCOMPARE(later.outcome(), kGaveWay);
        QVERIFY(later.endsWithZero());
        QVERIFY(running.running());
        // Once the first has gone, the other session's launch takes its place.
        running.killHard();
        Probe next(second);
        QCOMPARE(next.outcome(), kClaimedBusOnly);
    }

    // A state folder linked into another user's folder is not locked in (nor written to).
    void aStateFolderOfAnotherUserIsLeftAlone() {
        if (geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        Session session(false);
        session.environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QString foreign = session.folder() + QStringLiteral("/foreign");
        QVERIFY(QDir().mkpath(foreign));
        QCOMPARE(::chmod(QFile::encodeName(foreign).constData(), 0777), 0);
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 4242, 4242), 0);
        QVERIFY(QDir().mkpath(session.folder() + QStringLiteral("/state")));
        QVERIFY(QFile::link(foreign, session.folder() + QStringLiteral("/state/halvory")));
        Probe first(session.environment());
        QCOMPARE(first.outcome(), kUnguarded);
        QVERIFY(QDir(foreign).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

private:
    // The launch became the instance, whatever guards it: the later launches tell whether it holds
    // what it should.
    static bool isTheInstance(const QString& outcome) { return outcome.startsWith(QLatin1String("claimed ")); }

    // Fills the rows for the tests that must hold with either guard. It is not a slot, so Qt Test
    // does not run it as a test.
    static void busOrLock() {
        QTest::addColumn<bool>("withBus");
        QTest::addColumn<QString>("claimed");
        QTest::newRow("on a session bus") << true << kClaimedBus;
        QTest::newRow("without a session bus, by the lock") << false << kClaimedLock;
    }
};

// The probes are separate processes, so the test itself needs only a QCoreApplication, whose event
// loop delivers their output during the waits.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
