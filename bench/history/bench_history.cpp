// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// bench_history make <file>          writes two years of checks, compacted as the program keeps them
// bench_history read <file> <runs>   reads the file and computes the forecast; median time
// bench_history append <file> <n>    appends n rows as the checks do; time per row
// bench_history checks <folder> <n>  n checks (append and forecast, five minutes apart) in a new
//                                    history; resident memory after the first tenth and at the end
#include "BenchMeasure.h"
#include "Forecast.h"
#include "History.h"
#include "WholeFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kNow = 1'767'225'600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kTotal = 500'000'000'000;

double freeAt(std::int64_t t) {
    // A slow fill with a daily cycle of 10 GB and a cleanup of 20 GB every 9 days.
    const double days = double(kNow - t) / kDay;
    const double hour = std::fmod(double(t) / 3600.0, 24.0);
    return 150e9 + 0.5e9 * days - 20e9 * std::floor(days / 9) + (hour > 8 && hour < 18 ? -1e9 * (hour - 8) : 0);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_history make|read|append|checks <path> [n]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int n = argc > 3 ? std::atoi(argv[3]) : 1;

    if (mode == "make") {
        std::vector<HistoryRow> rows;
        for (std::int64_t t = kNow - 2 * 365 * kDay; t <= kNow; t += 300)
            rows.push_back(HistoryRow{t, std::int64_t(freeAt(t)), kTotal, t % (9 * kDay) < 300});
        const std::vector<HistoryRow> kept = compactHistory(rows, kNow);
        QByteArray text = historyHeader();
        for (const HistoryRow& row : kept)
            text += historyLine(row);
        std::printf("rows %zu\nbytes %lld\n", kept.size(), static_cast<long long>(text.size()));
        return replaceFileWhole(path, text) == 0 ? 0 : 1;
    }
    if (mode == "read") {
        std::vector<double> times;
        Forecast forecast;
        std::size_t rows = 0;
        for (int i = 0; i < n; ++i) {
            const auto start = std::chrono::steady_clock::now();
            History history(path);
            history.load(kNow);
            forecast =
                forecastFrom(history.rows(), HistoryRow{kNow, std::int64_t(freeAt(kNow)), kTotal, false}, 80, 50);
            times.push_back(secondsSince(start));
            rows = history.rows().size();
        }
        std::printf("rows %zu\nread_and_forecast_ms %.3f\nforecast_gb_per_day %.2f\n", rows, median(times) * 1e3,
                    -forecast.bytesPerHour * 24 / 1e9);
        return 0;
    }
    if (mode == "append") {
        History history(path);
        history.load(kNow);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= n; ++i)
            history.append(HistoryRow{kNow + i, std::int64_t(freeAt(kNow)), kTotal, false});
        std::printf("append_us %.2f\n", secondsSince(start) / n * 1e6);
        return 0;
    }
    if (mode == "checks") {
        History history(path + QStringLiteral("/history.csv"));
        long before = 0;
        double forecastSeconds = 0;
        for (int i = 0; i < n; ++i) {
            const std::int64_t t = kNow - std::int64_t(n) * 300 + std::int64_t(i) * 300;
            const HistoryRow row{t, std::int64_t(freeAt(t)), kTotal, false};
            const auto start = std::chrono::steady_clock::now();
            const Forecast forecast = forecastFrom(history.rows(), row, 80, 50);
            forecastSeconds += secondsSince(start);
            history.append(row);
            (void)forecast;
            if (i == n / 10)
                before = procKb("/proc/self/status", "VmRSS:");
        }
        std::printf("rss_kb_before %ld\nrss_kb_after %ld\nrows_in_memory %zu\nforecast_us %.2f\n", before,
                    procKb("/proc/self/status", "VmRSS:"), history.rows().size(), forecastSeconds / n * 1e6);
        return 0;
    }
    return 2;
}
