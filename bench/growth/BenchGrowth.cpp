// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// halvory_bench_growth walk <tree> [--runs N] [--cold]
//     The per-folder walk with 2, 4 and 8 threads and the cleanup's folderSize, beside `du -s`,
//     gdu and ncdu where installed, and one du per part of the tree at once. --cold drops the
//     page cache before every run (needs root).
// halvory_bench_growth snapshot <tree> [--runs N]
//     A snapshot of the tree as of a home (4 levels, the threshold of its volume): time and peak
//     memory of a child process doing only that, beside `du -s` in the same way.
// halvory_bench_growth list <tree>
//     The growth list from two stored snapshots of the tree, read from the file each time.
// halvory_bench_growth stall <tree> [--runs N]
//     How late a timer on the main thread gets while the growth keeper measures the tree, beside
//     the same timer on an idle main thread and while `du -s` walks the tree.
// halvory_bench_growth snapshot-once <tree>
//     One snapshot, for the child process of `snapshot`.

#include "BenchMeasure.h"
#include "FileSystem.h"
#include "FolderSizeWalk.h"
#include "GrowthKeeper.h"
#include "HomeFolderSizes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
};

// Starts `argv` and waits: wall time and the child's peak resident memory.
Run spawnAndWait(const std::vector<std::string>& args, bool quiet = true) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return {-1, 0};
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool dropCaches() {
    sync();
    FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("3\n", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

bool installed(const char* tool) {
    return spawnAndWait({"sh", "-c", std::string("command -v ") + tool}).seconds >= 0 &&
           system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// du on each of `parts` groups of the tree's top entries, all at once.
void parallelDu(const QString& tree, int parts) {
    const QStringList entries = QDir(tree).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::vector<pid_t> pids;
    for (int p = 0; p < parts; ++p) {
        std::vector<std::string> args{"du", "-s", "-B1"};
        for (qsizetype i = p; i < entries.size(); i += parts)
            args.push_back(QFile::encodeName(tree + QLatin1Char('/') + entries[i]).toStdString());
        if (args.size() == 3)
            continue;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "du", &actions, nullptr, argv.data(), environ) == 0)
            pids.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
    }
    for (pid_t pid : pids)
        waitpid(pid, nullptr, 0);
}

int benchWalk(const std::string& self, const QString& tree, int runs, bool cold) {
    if (cold && !dropCaches()) {
        std::printf("cannot drop the page cache here (needs root): no cold runs\n");
        return 1;
    }
    const std::string path = QFile::encodeName(tree).toStdString();
    struct Contender {
        std::string name;
        std::function<void()> work;
        std::vector<double> times;
    };
    std::vector<Contender> all;
    all.push_back({"du -s -B1", [&] { spawnAndWait({"du", "-s", "-B1", path}); }, {}});
    for (int threads : {2, 4, 8}) {
        all.push_back({"folderSizesBelow, " + std::to_string(threads) + " threads",
                       [&, threads] {
                           FolderSizeOptions options;
                           options.threads = threads;
                           options.keepFrom = 100'000'000;
                           folderSizesBelow(path.c_str(), options);
                       },
                       {}});
    }
    all.push_back({"folderSize (cleanup)", [&] { folderSize(tree); }, {}});
    all.push_back({"snapshot (measureHomeFolders)", [&] { measureHomeFolders(tree, 1); }, {}});
    all.push_back({"snapshot, child process", [&] { spawnAndWait({self, "snapshot-once", path}); }, {}});
    all.push_back({"8 du at once, disjoint parts", [&] { parallelDu(tree, 8); }, {}});
    if (installed("gdu"))
        all.push_back({"gdu -n -p -s -x", [&] { spawnAndWait({"gdu", "-n", "-p", "-s", "-x", path}); }, {}});
    else
        std::printf("gdu is not installed (scripts/install-deps.sh --bench): no column for it\n");
    if (installed("ncdu"))
        all.push_back({"ncdu -0 -x -o /dev/null",
                       [&] {
                           spawnAndWait({"ncdu", "-0", "-x", "-o", "/dev/null", path});
                       },
                       {}});
    else
        std::printf("ncdu is not installed (scripts/install-deps.sh --bench): no column for it\n");
    if (!cold)
        for (Contender& c : all)
            c.work(); // warm every one of them once
    for (int i = 0; i < runs; ++i) {
        // Turn by turn, each starting from the same state of the cache.
        for (std::size_t k = 0; k < all.size(); ++k) {
            Contender& c = all[(k + static_cast<std::size_t>(i)) % all.size()];
            if (cold)
                dropCaches();
            c.times.push_back(seconds(c.work));
        }
    }
    const double du = median(all.front().times);
    std::printf("%s cache, %d runs each, medians; ratio to du -s -B1\n", cold ? "cold" : "warm", runs);
    for (const Contender& c : all) {
        std::printf("  %-32s %8.3f s  ratio %.2f  (runs:", c.name.c_str(), median(c.times), median(c.times) / du);
        for (double t : c.times)
            std::printf(" %.3f", t);
        std::printf(")\n");
    }
    std::fflush(stdout);
    return 0;
}

int benchSnapshot(const QString& self, const QString& tree, int runs) {
    const std::string path = QFile::encodeName(tree).toStdString();
    spawnAndWait({"du", "-s", "-B1", path});
    spawnAndWait({self.toStdString(), "snapshot-once", path});
    std::vector<double> ours, du;
    long oursKb = 0, duKb = 0;
    for (int i = 0; i < runs; ++i) {
        const Run a = spawnAndWait({self.toStdString(), "snapshot-once", path});
        const Run b = spawnAndWait({"du", "-s", "-B1", path});
        ours.push_back(a.seconds);
        du.push_back(b.seconds);
        oursKb = std::max(oursKb, a.maxRssKb);
        duKb = std::max(duKb, b.maxRssKb);
    }
    Run info = spawnAndWait({self.toStdString(), "snapshot-once", path}, false);
    (void)info;
    std::printf("snapshot of the tree (4 levels, kept from 0.1 %% of the volume or 100 MB), warm, %d runs, child "
                "processes\n",
                runs);
    std::printf("  snapshot  median %.3f s, peak memory %ld kB\n", median(ours), oursKb);
    std::printf("  du -s -B1 median %.3f s, peak memory %ld kB\n", median(du), duKb);
    std::printf("  ratio %.2f (goal < 0.5)\n", median(ours) / median(du));
    return 0;
}

int snapshotOnce(const QString& tree) {
    const auto snapshot = measureHomeFolders(tree, 1);
    if (!snapshot)
        return 1;
    std::printf("  (the snapshot keeps %zu folders)\n", snapshot->folders.size());
    return 0;
}

int benchList(const QString& tree) {
    const auto snapshot = measureHomeFolders(tree, 1'765'000'000);
    if (!snapshot)
        return 1;
    // The second snapshot: every folder a little larger, so every one is compared.
    FolderSnapshot later = *snapshot;
    later.time += 86400;
    for (FolderSize& folder : later.folders)
        folder.bytes += 5'000'000 + folder.bytes / 10;
    QTemporaryDir state;
    const QString file = state.path() + QStringLiteral("/folders.txt");
    if (storeFolderSnapshot(file, *snapshot) != 0 || storeFolderSnapshot(file, later) != 0)
        return 1;
    std::vector<double> times;
    std::size_t rows = 0;
    for (int i = 0; i < 50; ++i) {
        times.push_back(seconds([&] {
            std::vector<FolderSnapshot> read;
            readFolderSnapshots(file, &read);
            rows = growthReport(read).folders.size();
        }));
    }
    std::printf("growth list from two stored snapshots of %zu folders each (file %lld bytes), read and compared, "
                "50 runs\n",
                snapshot->folders.size(), static_cast<long long>(QFileInfo(file).size()));
    std::printf("  median %.3f ms, worst %.3f ms, %zu rows (goal < 10 ms)\n", median(times) * 1e3,
                *std::max_element(times.begin(), times.end()) * 1e3, rows);
    return 0;
}

// How late a 5 ms timer on the main thread gets while `begin` has work going, which quits `loop`
// when it ends.
struct Lateness {
    double worstMs = 0;
    double p99Ms = 0;
    std::size_t ticks = 0;
    double seconds = 0;
};

Lateness lateness(const std::function<void(QEventLoop& loop)>& begin) {
    std::vector<qint64> late;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    qint64 last = -1;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            late.push_back(std::max<qint64>(0, now - last - 5'000'000));
        last = now;
    });
    QEventLoop loop;
    clock.start();
    probe.start();
    begin(loop);
    loop.exec();
    Lateness result;
    result.seconds = clock.elapsed() / 1e3;
    std::sort(late.begin(), late.end());
    result.ticks = late.size();
    if (!late.empty()) {
        result.worstMs = late.back() / 1e6;
        result.p99Ms = late[std::min(late.size() - 1, late.size() * 99 / 100)] / 1e6;
    }
    return result;
}

// The main thread during a snapshot, beside the same timer on an otherwise idle main thread for
// as long (the machine's own noise) and while `du -s` walks the tree in a process of its own.
int benchStall(const QString& tree, int runs) {
    std::vector<double> ours, oursP99, idle, idleP99, du, duP99;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir state;
        GrowthKeeper keeper(
            state.path() + QStringLiteral("/folders.txt"),
            [tree](std::int64_t now, const CancelToken& cancel) { return measureHomeFolders(tree, now, cancel); });
        const Lateness a = lateness([&](QEventLoop& loop) {
            // A while longer: the hand-back of the result is part of the snapshot, and a main
            // thread blocked there shows only in the ticks after it.
            QObject::connect(&keeper, &GrowthKeeper::measured, &loop,
                             [&loop] { QTimer::singleShot(100, &loop, &QEventLoop::quit); });
            StorageStatus status;
            status.checkedAt = QDateTime::currentDateTimeUtc();
            status.capacity.free = 1;
            status.capacity.total = 2;
            keeper.checked(status); // no snapshot yet: measures at once
        });
        const Lateness b = lateness([&](QEventLoop& loop) {
            QTimer::singleShot(static_cast<int>(a.seconds * 1000), &loop, &QEventLoop::quit);
        });
        QProcess process;
        const Lateness c = lateness([&](QEventLoop& loop) {
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("-B1"), tree});
        });
        std::printf("  run %d: snapshot %.1f s worst %.2f ms p99 %.2f ms; idle worst %.2f ms p99 %.2f ms; "
                    "beside du (%.1f s) worst %.2f ms p99 %.2f ms\n",
                    i + 1, a.seconds, a.worstMs, a.p99Ms, b.worstMs, b.p99Ms, c.seconds, c.worstMs, c.p99Ms);
        std::fflush(stdout);
        ours.push_back(a.worstMs);
        oursP99.push_back(a.p99Ms);
        idle.push_back(b.worstMs);
        idleP99.push_back(b.p99Ms);
        du.push_back(c.worstMs);
        duP99.push_back(c.p99Ms);
    }
    std::printf("main thread's lateness (5 ms timer), medians of %d runs of the worst and the p99\n", runs);
    std::printf("  during a snapshot          worst %6.2f ms  p99 %6.2f ms (goal: worst < 20 ms)\n", median(ours),
                median(oursP99));
    std::printf("  idle, for as long          worst %6.2f ms  p99 %6.2f ms\n", median(idle), median(idleP99));
    std::printf("  idle, du -s running beside worst %6.2f ms  p99 %6.2f ms\n", median(du), median(duP99));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: halvory_bench_growth walk|snapshot|list|stall <tree> [--runs N] [--cold]\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString tree = QFile::decodeName(argv[2]);
    int runs = 5;
    bool cold = false;
    for (int i = 3; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--cold")
            cold = true;
    }
    if (mode == "snapshot-once")
        return snapshotOnce(tree);
    if (mode == "walk")
        return benchWalk(argv[0], tree, runs, cold);
    if (mode == "snapshot")
        return benchSnapshot(QString::fromLocal8Bit(argv[0]), tree, runs);
    if (mode == "list")
        return benchList(tree);
    if (mode == "stall") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return benchStall(tree, runs);
    }
    std::fprintf(stderr, "halvory_bench_growth: unknown mode\n");
    return 2;
}
