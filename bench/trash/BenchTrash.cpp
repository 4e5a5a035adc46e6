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

#include "RunTool.h"
#include "TrashUsage.h"
#include "TreeWalk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <sys/stat.h>

namespace {

// Times of one contender, in seconds.
struct Series {
    std::vector<double> runs;

    template <typename Work> void time(Work work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double median() const {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t half = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
    }
};

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool makeTrash(const QString& trash, int entries) {
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> size(0, 64 * 1024);
    QByteArray cache;
    for (int i = 0; i < entries; ++i) {
        const QString name = QStringLiteral("entry %1").arg(i);
        const QString path = trash + QStringLiteral("/files/") + name;
        const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        if (!writeBytes(info, "[Trash Info]\nPath=/home/someone/" + QUrl::toPercentEncoding(name) +
                                  "\nDeletionDate=2026-12-01T10:00:00\n"))
            return false;
        if (i % 10 != 0) {
            if (!writeBytes(path, QByteArray(size(random), 'f')))
                return false;
            continue;
        }
        if (!QDir().mkpath(path))
            return false;
        qint64 folderBytes = 0;
        for (int j = 0; j < 20; ++j) {
            const QString inner = path + QStringLiteral("/part %1").arg(j);
            if (!writeBytes(inner, QByteArray(size(random), 'd')))
                return false;
            struct stat st {};
            ::lstat(QFile::encodeName(inner).constData(), &st);
            folderBytes += st.st_blocks * 512;
        }
        if (i % 20 == 0) {
            struct stat st {};
            ::stat(QFile::encodeName(info).constData(), &st);
            cache += QByteArray::number(folderBytes) + ' ' +
                     QByteArray::number(static_cast<qint64>(st.st_mtim.tv_sec)) + ' ' + QUrl::toPercentEncoding(name) +
                     '\n';
        }
    }
    return writeBytes(trash + QStringLiteral("/directorysizes"), cache);
}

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
