#include "RunTool.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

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

} // namespace

std::optional<QByteArray> runTool(const QString& executable, const QStringList& arguments) {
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
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    close(writeEnd);
    if (spawned != 0) {
        close(readEnd);
        return std::nullopt;
    }

    // All of the output first, then the wait: a tool that fills the pipe can only end once read.
    QByteArray output;
    bool complete = false;
    constexpr qsizetype chunk = 64 * 1024;
    for (;;) {
        const qsizetype had = output.size();
        output.resize(had + chunk);
        const ssize_t n = read(readEnd, output.data() + had, chunk);
        output.resize(had + (n > 0 ? n : 0));
        if (n > 0)
            continue;
        if (n == 0) {
            complete = true;
            break;
        }
        if (errno != EINTR)
            break;
    }
    close(readEnd);

    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != pid || !complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}
