// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunTool.h"

#include "Log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long children the tool left behind may keep its output open once it has ended itself.
constexpr std::chrono::milliseconds kLeftoverGrace{2000};
// Without a process descriptor (kernels before 5.3) the end of the tool is looked for this often.
constexpr std::chrono::milliseconds kExitLookEvery{50};

// Moves `fd` above the standard descriptors (it lands there only when one of them is closed), so
// that placing the pipe at the child's fd 1 always means a real dup2 that drops close-on-exec.
int aboveStandard(int fd) {
    if (fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Whether the child `pid` has ended, without reaping it: while it is a zombie its pid stays
// taken, so its process group can still be killed safely.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int reap(pid_t pid) {
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == pid ? status : -1;
}

int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

// Reads the tool's output to its end and waits for the tool to end, both within `deadline`.
// False when the time ran out (or reading failed); the tool is then still unreaped.
bool collect(pid_t pid, int readEnd, Clock::time_point deadline, QByteArray& output) {
    // A descriptor that turns readable when the tool ends; -1 where the kernel has none (before
    // 5.3): then the end is looked for now and then.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    bool closed = false;
    Clock::time_point graceEnd = deadline;
    bool ok = true;
    constexpr qsizetype chunk = 64 * 1024;
    while (!closed || !ended) {
        const Clock::time_point wakeAt = std::min(deadline, graceEnd);
        if (Clock::now() >= wakeAt) {
            ok = false;
            break;
        }
        pollfd watched[2];
        nfds_t count = 0;
        if (!closed)
            watched[count++] = pollfd{readEnd, POLLIN, 0};
        if (!ended && process >= 0)
            watched[count++] = pollfd{process, POLLIN, 0};
        int timeout = millisecondsUntil(wakeAt);
        if (!ended && process < 0)
            timeout = std::min(timeout, static_cast<int>(kExitLookEvery.count()));
        if (poll(watched, count, timeout) < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        if (!closed && watched[0].revents != 0) {
            for (;;) {
                const qsizetype had = output.size();
                output.resize(had + chunk);
                const ssize_t n = read(readEnd, output.data() + had, chunk);
                output.resize(had + (n > 0 ? n : 0));
                if (n > 0)
                    continue;
                if (n == 0)
                    closed = true;
                else if (errno != EINTR && errno != EAGAIN)
                    ok = false;
                break;
            }
            if (!ok)
                break;
        }
        if (!ended && hasEnded(pid)) {
            ended = true;
            graceEnd = Clock::now() + kLeftoverGrace;
        }
    }
    if (process >= 0)
        close(process);
    return ok;
}

} // namespace

namespace {

std::optional<QByteArray> runOnce(const QString& executable, const QStringList& arguments,
                                  std::chrono::milliseconds limit, QString& failure) {
    const Clock::time_point deadline = Clock::now() + limit;
    failure = QStringLiteral("could not be started");
    if (!executable.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 2);
    argv.push_back(const_cast<char*>(path.constData()));
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    const int readEnd = aboveStandard(ends[0]);
    const int writeEnd = aboveStandard(ends[1]);
    if (readEnd < 0 || writeEnd < 0) {
        if (readEnd >= 0)
            close(readEnd);
        if (writeEnd >= 0)
            close(writeEnd);
        return std::nullopt;
    }

    // The child gets the pipe as stdout, the null device as stderr, our stdin, and nothing else:
    // every other descriptor is closed before the tool starts, whatever its close-on-exec flag.
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &pipeSignal);
    // A group of its own, so that the tool and whatever it starts can be ended together.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    close(writeEnd);
    if (spawned != 0) {
        close(readEnd);
        return std::nullopt;
    }

    // All of the output while the tool runs: a tool that fills the pipe can only end once read.
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    QByteArray output;
    const bool complete = collect(pid, readEnd, deadline, output);
    close(readEnd);
    if (!complete)
        kill(-pid, SIGKILL); // the leader is not reaped yet, so the group id is still its own
    const int status = reap(pid);
    if (!complete) {
        failure = QStringLiteral("did not finish within %1 ms and was killed").arg(limit.count());
        return std::nullopt;
    }
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (status >= 0 && WIFSIGNALED(status))
            failure = QStringLiteral("ended by signal %1").arg(WTERMSIG(status));
        else if (status >= 0 && WIFEXITED(status))
            failure = QStringLiteral("exited with status %1").arg(WEXITSTATUS(status));
        else
            failure = QStringLiteral("ended in an unknown way");
        return std::nullopt;
    }
    failure.clear();
    return output;
}

} // namespace

std::optional<QByteArray> runTool(const QString& executable, const QStringList& arguments,
                                  std::chrono::milliseconds limit, QString* failure) {
    QString why;
    auto output = runOnce(executable, arguments, limit, why);
    if (!output)
        qCWarning(lcCleanup).noquote() << executable << arguments.join(QLatin1Char(' ')) << why;
    if (failure)
        *failure = why;
    return output;
}
