// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// halvory_bench_trash <trash> [--entries N] [--runs R]
// Makes a freedesktop Trash of N entries at <trash> (nine in ten files of 0-64 KiB, one in ten
// folders of twenty files, half of the folders in directorysizes), then times, R times each and
// interleaved:
//   - a check as the storage monitor makes it every interval (the walks already remembered),
//   - a first check (a new reader: every folder the cache does not know is walked once),
//   - du -s -B1 of the Trash,
// and prints the medians, the ratios to du, and both byte totals.

#include "BenchMeasure.h"
#include "RunTool.h"
#include "SyntheticTrash.h"
#include "TrashUsage.h"
#include "TreeWalk.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Times of one contender, in seconds.
struct Series {
    std::vector<double> runs;

    void time(const std::function<void()>& work) { runs.push_back(seconds(work)); }
    double median() const { return ::median(runs); }
};

std::optional<long long> duBytes(const QString& trash) {
    const auto out = runTool(QStringLiteral("/usr/bin/du"), {QStringLiteral("-s"), QStringLiteral("-B1"), trash},
                             std::chrono::minutes(10));
    if (!out)
        return std::nullopt;
    return out->split('\t').value(0).toLongLong();
}

void line(const char* what, const Series& series, double du) {
    std::printf("  %-34s median %8.4f s  ratio to du %.3f  (runs:", what, series.median(), series.median() / du);
    for (double t : series.runs)
        std::printf(" %.4f", t);
    std::printf(")\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: halvory_bench_trash <trash> [--entries N] [--runs R]\n");
        return 2;
    }
    const QString trash = QFile::decodeName(argv[1]);
    int entries = 10000;
    int runs = 7;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (QByteArray(argv[i]) == "--entries")
            entries = std::max(1, atoi(argv[i + 1]));
        else if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));
    }
    if (!makeTrash(trash, entries)) {
        std::printf("could not make the Trash at %s\n", qPrintable(trash));
        return 1;
    }
    const auto walk = [](int fd) { return allocatedBytesBelow(fd); };
    TrashUsage steady(walk);
    std::int64_t figure = steady.bytesIn({trash}); // remembers the walks, warms the cache
    std::optional<long long> duTotal = duBytes(trash);
    Series check, first, du;
    for (int i = 0; i < runs; ++i) {
        const auto timeDu = [&] { du.time([&] { duTotal = duBytes(trash); }); };
        if (i % 2)
            timeDu();
        check.time([&] { figure = steady.bytesIn({trash}); });
        first.time([&] { TrashUsage(walk).bytesIn({trash}); });
        if (i % 2 == 0)
            timeDu();
    }
    std::printf("a Trash of %d entries (%d folders, half of them in directorysizes), warm cache, %d runs each\n",
                entries, (entries + 9) / 10, runs);
    std::printf("  %-34s median %8.4f s\n", "du -s -B1", du.median());
    line("a check (walks remembered)", check, du.median());
    line("a first check (walks uncached)", first, du.median());
    if (!duTotal) {
        std::printf("du failed\n");
        return 1;
    }
    // du counts the folders' own blocks too, which the walker leaves out.
    std::printf("  bytes: the check %lld, du %lld, ratio %.3f\n", static_cast<long long>(figure), *duTotal,
                static_cast<double>(figure) / static_cast<double>(*duTotal));
    return 0;
}
