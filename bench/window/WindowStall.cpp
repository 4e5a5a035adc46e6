// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// bench_window_stall <tree> <copy-of-tree> [--interval ms] [--idle s]
//
// How late the main thread of the cleanup window gets while a measuring pass walks a large tree
// and while a run removes it. A probe timer on the main thread ticks every `interval` ms and
// records how much later than due each tick comes. The same probe runs, side by side, while the
// standard tools walk (du -s) and remove (rm -rf) a copy of the tree from another process, and
// on an idle main thread: those are the machine's own noise for the same disk work. Both trees
// are gone afterwards.

#include "CleanupWindowController.h"
#include "FolderTask.h"
#include "TreeWalk.h"
#include "UniqueFd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Lateness {
    double worstMs = 0;
    std::size_t over20 = 0;
    double p99Ms = 0;
    std::size_t ticks = 0;
    double seconds = 0;
};

// Runs the event loop with the probe ticking until `done` says so (checked on every tick).
Lateness probeUntil(int intervalMs, const std::function<bool()>& done) {
    std::vector<qint64> late;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(intervalMs);
    qint64 last = -1;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            late.push_back(std::max<qint64>(0, now - last - qint64(intervalMs) * 1'000'000));
        last = now;
        if (done())
            loop.quit();
    });
    clock.start();
    probe.start();
    loop.exec();

    Lateness result;
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.ticks = late.size();
    if (!late.empty()) {
        std::sort(late.begin(), late.end());
        result.worstMs = late.back() / 1e6;
        result.p99Ms = late[std::min(late.size() - 1, late.size() * 99 / 100)] / 1e6;
        result.over20 = std::count_if(late.begin(), late.end(), [](qint64 ns) { return ns >= 20'000'000; });
    }
    return result;
}

// Probes while a standard tool runs to its end in a child process.
Lateness probeBeside(int intervalMs, const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForStarted())
        return {};
    return probeUntil(intervalMs, [&] { return tool.state() == QProcess::NotRunning; });
}

void print(const char* what, const Lateness& l) {
    std::printf("%-40s worst %7.2f ms   p99 %6.2f ms   %4zu of %6zu ticks 20 ms late or more, in %6.1f s\n", what,
                l.worstMs, l.p99Ms, l.over20, l.ticks, l.seconds);
    std::fflush(stdout);
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_window_stall <tree> <copy-of-tree> [--interval ms] [--idle s]\n");
        return 2;
    }
    const QString tree = args[1];
    const QString copy = args[2];
    int intervalMs = 5;
    int idleSeconds = 5;
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--interval"))
            intervalMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--idle"))
            idleSeconds = args[i + 1].toInt();
    }

    std::printf("probe timer every %d ms on the main thread; lateness = how much later than due a tick came\n",
                intervalMs);
    QElapsedTimer idleClock;
    idleClock.start();
    const Lateness idle = probeUntil(intervalMs, [&] { return idleClock.elapsed() >= idleSeconds * 1000; });
    print("idle main thread", idle);

    const Lateness du = probeBeside(intervalMs, QStringLiteral("du"), {QStringLiteral("-s"), copy});
    print("beside du -s of the copy", du);

    // The window with one task over the tree, walked as folderTask walks the caches (the user's
    // entries only, stopping when cancelled), but without its protected-folder check, which
    // refuses a folder outside the home when run as root.
    const QByteArray treePath = QFile::encodeName(tree);
    const auto openTree = [treePath] { return UniqueFd(open(treePath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)); };
    WalkBounds bounds;
    bounds.owner = geteuid();
    CleanupTask task;
    task.title = QStringLiteral("App-Caches");
    task.detail = QStringLiteral("Zwischenspeicher");
    task.defaultOn = true;
    task.measure = [openTree, bounds](const CancelToken& cancel) -> std::optional<std::int64_t> {
        const UniqueFd fd = openTree();
        return fd ? allocatedBytesBelow(fd.get(), bounds, cancel) : std::nullopt;
    };
    task.run = [openTree, bounds](const CancelToken& cancel) {
        const UniqueFd fd = openTree();
        return fd ? removalOutcome(removeEverythingBelow(fd.get(), bounds, cancel), cancel)
                  : TaskOutcome::failed(QStringLiteral("the tree could not be opened"));
    };
    CleanupWindowController controller({task});
    controller.showWindow();
    auto* size = controller.window()->findChild<QLabel*>(QStringLiteral("sizeLabel0"));
    auto* status = controller.window()->findChild<QLabel*>(QStringLiteral("statusLabel"));
    const QString measuring = size->text();

    const Lateness measure = probeUntil(intervalMs, [&] { return size->text() != measuring; });
    print("measuring pass (allocatedBytesBelow)", measure);
    std::printf("%-40s %s\n", "  measured", qPrintable(size->text()));

    const Lateness rm = probeBeside(intervalMs, QStringLiteral("rm"), {QStringLiteral("-rf"), copy});
    print("beside rm -rf of the copy", rm);

    QMetaObject::invokeMethod(&controller, &CleanupWindowController::runCleanup, Qt::QueuedConnection);
    const Lateness run = probeUntil(intervalMs, [&] { return status->text().startsWith(QStringLiteral("Fertig")); });
    print("run (removeEverythingBelow) to report", run);
    std::printf("%-40s %s\n", "  report", qPrintable(status->text()));

    const double worst = std::max(measure.worstMs, run.worstMs);
    std::printf("worst lateness while measuring or running: %.2f ms (goal < 20 ms): %s\n", worst,
                worst < 20 ? "met" : "MISSED");
    std::printf("ratios: measuring / beside du %.2f, running / beside rm %.2f, measuring / idle %.2f\n",
                ratio(measure.worstMs, du.worstMs), ratio(run.worstMs, rm.worstMs),
                ratio(measure.worstMs, idle.worstMs));
    return 0;
}
