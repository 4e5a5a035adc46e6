// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// halvory_bench_trash_checks <home> [--entries N] [--checks K] [--inline]
// Makes a home folder at <home> whose Trash holds N entries (as halvory_bench_trash makes it),
// then runs the application's delegate with the real probe of that home through K storage checks,
// each after the last one's Trash read ended, while a timer on the main thread every 5 ms notes
// how late it comes. Prints the worst lateness and the resident memory (VmRSS, VmHWM) before the
// first check and after the last. --inline reads the Trash inside the check on the main thread,
// as the checks once did, for comparison. A Trash already at <home> is used as it is.

#include "AppDelegate.h"
#include "BenchMeasure.h"
#include "SyntheticTrash.h"
#include "VolumeProbe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <dirent.h>

namespace {

void memory(const char* when) {
    std::printf("  %-28s VmRSS %6.1f MB   VmHWM %6.1f MB\n", when, procKb("/proc/self/status", "VmRSS:") / 1024.0,
                procKb("/proc/self/status", "VmHWM:") / 1024.0);
    std::fflush(stdout);
}

// Entries of a folder, counted without holding their names.
long entriesIn(const QString& folder) {
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return -1;
    long count = 0;
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: halvory_bench_trash_checks <home> [--entries N] [--checks K] [--inline]\n");
        return 2;
    }
    const QString home = QFile::decodeName(argv[1]);
    int entries = 300000;
    int checks = 5;
    bool inlineRead = false;
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--inline")
            inlineRead = true;
        else if (arg == "--entries" && i + 1 < argc)
            entries = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--checks" && i + 1 < argc)
            checks = std::max(1, std::atoi(argv[++i]));
    }
    const QString trash = home + QStringLiteral("/.local/share/Trash");
    // A Trash that is there already is used as it stands (making 300,000 entries takes minutes).
    if (!QDir(trash).exists() && !makeTrash(trash, entries)) {
        std::printf("could not make the Trash at %s\n", qPrintable(trash));
        return 1;
    }
    // The preference file of the bench's own, with thresholds no volume goes below.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    VolumeProbe probe = volumeProbe(home, trash);
    if (inlineRead) {
        // The Trash read inside the check, on the main thread.
        probe.capacity = [probe]() -> std::optional<Capacity> {
            std::optional<Capacity> capacity = probe.capacity();
            if (capacity)
                capacity->purgeable = probe.trash(capacity->total - capacity->free);
            return capacity;
        };
        probe.trash = {};
    }
    AppServices services;
    services.probe = probe;
    services.volume = [] { return QStringLiteral("/"); };
    services.historyPath = home + QStringLiteral("/history.csv");
    AppDelegate delegate(services);
    delegate.preferences().setDidSetupLogin(true);
    delegate.preferences().setThresholds(0.002, 0.001);
    // The last figure: in the check itself when read inline, else when the worker's read ends.
    std::optional<std::int64_t> purgeable;
    const auto take = [&purgeable](const StorageStatus& status) {
        if (status.purgeableKnown)
            purgeable = status.capacity.purgeable;
    };
    QObject::connect(&delegate.monitor(), &StorageMonitor::checked, take);
    QObject::connect(&delegate.monitor(), &StorageMonitor::purgeableRead, take);

    std::printf("a Trash of %ld entries, %d checks, the Trash read %s\n", entriesIn(trash + QStringLiteral("/info")),
                checks, inlineRead ? "inside the check on the main thread" : "on the monitor's worker");
    memory("before the first check");

    // Lateness: how much later than due each 5 ms tick of the main thread comes.
    constexpr qint64 kTickNs = 5'000'000;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    qint64 worstNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worstNs = std::max(worstNs, now - lastTick - kTickNs);
        lastTick = now;
    });
    tick.start();

    // The same ticks with the main thread idle, as the machine's own lateness.
    QTimer::singleShot(2000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 idleNs = worstNs;
    worstNs = 0;

    int done = 0;
    QElapsedTimer run;
    run.start();
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (delegate.monitor().readingTrash())
            return;
        if (done == checks) {
            driver.stop();
            QCoreApplication::quit();
            return;
        }
        delegate.monitor().checkNow();
        ++done;
    });
    driver.start();
    app.exec();

    std::printf("  %-28s %.1f s, purgeable figure %lld bytes\n", "checks took", run.elapsed() / 1000.0,
                purgeable ? static_cast<long long>(*purgeable) : -1LL);
    std::printf("  %-28s %.2f ms (idle for 2 s before: %.2f ms)\n", "worst main-thread lateness", worstNs / 1e6,
                idleNs / 1e6);
    memory("after the last check");
    return 0;
}
