// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// halvory_bench_walkers size <tree> [--runs N]
//     folderSize against `du -s -B1` on the same tree with a warm cache; checks the byte total
//     against find's block counts of every entry that is not a folder.
// halvory_bench_walkers remove <tree> --scratch <dir> [--runs N]
//     removeContents (and the removal of the emptied folder) against `rm -rf`, each on a fresh
//     `cp -a` copy of the tree made and synced before the clock starts; and the removal as the
//     cleanup tasks do it, within bounds (only the user's entries: one fstatat more per file).
// halvory_bench_walkers once <tree>
//     folderSize once, printing the total: for profilers and time(1).
// Prints medians and ratios; exits 1 when a result is wrong.

#include "BenchMeasure.h"
#include "FileSystem.h"
#include "RemoveContents.h"
#include "RunTool.h"
#include "TreeWalk.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool run(const QString& tool, const QStringList& arguments) {
    return runTool(tool, arguments, std::chrono::hours(1)).has_value();
}

void report(const char* ours, const std::vector<double>& mine, const char* theirs, const std::vector<double>& tool,
            double goal) {
    const double a = median(mine), b = median(tool);
    std::printf("  %-26s median %8.3f s  (runs:", ours, a);
    for (double t : mine)
        std::printf(" %.3f", t);
    std::printf(")\n  %-26s median %8.3f s  (runs:", theirs, b);
    for (double t : tool)
        std::printf(" %.3f", t);
    std::printf(")\n  ratio %.2f (goal <= %.2f): %s\n", a / b, goal, a / b <= goal ? "met" : "missed");
}

int benchSize(const QString& tree, int runs) {
    // find's %b counts 512-byte blocks of every entry that is not a folder.
    const auto listing =
        runTool(QStringLiteral("/usr/bin/find"),
                {tree, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("!"), QStringLiteral("-type"),
                 QStringLiteral("d"), QStringLiteral("-printf"), QStringLiteral("%b\\n")},
                std::chrono::hours(1));
    if (!listing) {
        std::printf("find failed\n");
        return 1;
    }
    long long blocks = 0;
    for (const QByteArray& line : listing->split('\n'))
        blocks += line.toLongLong();
    const long long expected = blocks * 512;

    // Warm the cache with both, then alternate which goes first.
    run(QStringLiteral("/usr/bin/du"), {QStringLiteral("-s"), QStringLiteral("-B1"), tree});
    std::optional<std::int64_t> total = folderSize(tree);
    std::vector<double> ours, du;
    for (int i = 0; i < runs; ++i) {
        const auto timeDu = [&] {
            du.push_back(seconds([&] {
                run(QStringLiteral("/usr/bin/du"), {QStringLiteral("-s"), QStringLiteral("-B1"), tree});
            }));
        };
        const auto timeOurs = [&] { ours.push_back(seconds([&] { total = folderSize(tree); })); };
        if (i % 2) {
            timeDu();
            timeOurs();
        } else {
            timeOurs();
            timeDu();
        }
    }
    std::printf("folderSize vs du -s -B1, warm cache, %d runs each\n", runs);
    report("folderSize", ours, "du -s -B1", du, 0.5);
    const bool equal = total && *total == expected;
    std::printf("  bytes: folderSize %lld, find (blocks x 512) %lld: %s\n",
                total ? static_cast<long long>(*total) : -1LL, expected, equal ? "equal" : "DIFFERENT");
    return equal ? 0 : 1;
}

int benchRemove(const QString& tree, const QString& scratch, int runs) {
    const QString copy = scratch + QStringLiteral("/copy");
    const auto freshCopy = [&] {
        if (!run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), tree, copy}))
            return false;
        sync();
        return true;
    };
    std::vector<double> ours, bounded, rm;
    bool emptied = true;
    WalkBounds bounds;
    bounds.owner = geteuid();
    for (int i = 0; i < runs; ++i) {
        for (int turn = 0; turn < 3; ++turn) {
            if (!freshCopy()) {
                std::printf("cp -a failed\n");
                return 1;
            }
            const int which = (turn + i) % 3;
            if (which == 0) {
                rm.push_back(seconds([&] { run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), copy}); }));
            } else {
                (which == 1 ? ours : bounded).push_back(seconds([&] {
                    if (which == 1) {
                        removeContents(copy);
                    } else {
                        const int fd = open(QFile::encodeName(copy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                        removeEverythingBelow(fd, bounds);
                        close(fd);
                    }
                    rmdir(QFile::encodeName(copy).constData());
                }));
                emptied = emptied && !pathExists(copy);
                run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), copy});
            }
            // What the file system defers (journal, discards) is flushed before the next copy.
            sync();
        }
    }
    std::printf("removeContents vs rm -rf, fresh cp -a copies, %d runs each\n", runs);
    report("removeContents", ours, "rm -rf", rm, 0.85);
    report("removal within bounds", bounded, "rm -rf", rm, 0.85);
    std::printf("  every copy removed completely: %s\n", emptied ? "yes" : "NO");
    return emptied ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: halvory_bench_walkers size <tree> [--runs N]\n"
                             "       halvory_bench_walkers remove <tree> --scratch <dir> [--runs N]\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString tree = QFile::decodeName(argv[2]);
    QString scratch;
    int runs = 5;
    for (int i = 3; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        if (option == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));
        else if (option == "--scratch")
            scratch = QFile::decodeName(argv[i + 1]);
    }
    if (mode == "size")
        return benchSize(tree, runs);
    if (mode == "once") {
        const auto total = folderSize(tree);
        std::printf("%lld\n", total ? static_cast<long long>(*total) : -1LL);
        return total ? 0 : 1;
    }
    if (mode == "remove" && !scratch.isEmpty())
        return benchRemove(tree, scratch, runs);
    std::fprintf(stderr, "halvory_bench_walkers: unknown mode or missing --scratch\n");
    return 2;
}
