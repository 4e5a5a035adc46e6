// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds a history file through the running program's keeper, one check per row, in the file's
// order (a clock that jumps stays a jump), each at a clock fixed to the row's time:
//   bench_forecast_replay <history.csv> [--yellow GB] [--red GB] [--stride N]
// A row marked cleanup is fed as the first check after a cleanup run of ours. Prints one line
// per check fed: time free_bytes total_bytes kind level seconds recurring early to_red to_full,
// where kind is notEnoughData/noDecline/reaches, early is 1 when an early warning was posted,
// to_red, to_full are the forecast's seconds until those lines (-1: not reached), then the rate
// (bytes per hour) and the lows followed: period, next low in seconds, its bytes, fall per period.

#include "Clock.h"
#include "ForecastKeeper.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return now_; }
    void set(std::int64_t unixSeconds) { now_ = QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC); }

private:
    QDateTime now_;
};

const char* kindName(Forecast::Kind kind) {
    switch (kind) {
    case Forecast::Kind::notEnoughData:
        return "notEnoughData";
    case Forecast::Kind::noDecline:
        return "noDecline";
    case Forecast::Kind::reaches:
        break;
    }
    return "reaches";
}

const char* levelName(ForecastLevel level) {
    switch (level) {
    case ForecastLevel::yellow:
        return "yellow";
    case ForecastLevel::red:
        return "red";
    case ForecastLevel::full:
        break;
    }
    return "full";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <history.csv> [--yellow GB] [--red GB] [--stride N]\n", argv[0]);
        return 2;
    }
    double yellowGB = 80, redGB = 50;
    int stride = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--yellow"))
            yellowGB = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--red"))
            redGB = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stride"))
            stride = std::max(1, std::atoi(argv[i + 1]));
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray text = input.readAll();

    QTemporaryDir work;
    Preferences preferences(work.filePath(QStringLiteral("halvory.conf")));
    preferences.setThresholds(yellowGB, redGB);
    ForecastKeeper keeper(preferences, work.filePath(QStringLiteral("history.csv")));
    bool posted = false;
    QObject::connect(&keeper, &ForecastKeeper::earlyWarningDue, [&posted] { posted = true; });
    FixedClock clock;

    const std::int64_t redBytes = std::llround(redGB * 1e9);
    const std::int64_t fullAt = fullBytes(redGB);
    std::int64_t index = 0;
    for (const QByteArray& line : text.split('\n')) {
        // One line at a time, as the file reader reads it: rows stay in the file's order.
        const std::vector<HistoryRow> parsed = parseHistory(line);
        if (parsed.empty() || index++ % stride != 0)
            continue;
        const HistoryRow& row = parsed.front();
        clock.set(row.time);
        StorageStatus status;
        status.capacity = Capacity{row.freeBytes, 0, row.totalBytes};
        status.freeGB = static_cast<double>(row.freeBytes) / 1e9;
        status.totalGB = static_cast<double>(row.totalBytes) / 1e9;
        status.checkedAt = clock.now();
        if (row.cleanup)
            keeper.cleanupFinished();
        posted = false;
        keeper.record(status);
        const Forecast& forecast = *keeper.forecast();
        std::printf("%lld %lld %lld %s %s %lld %d %d %lld %lld %.0f %lld %lld %.0f %.0f\n",
                    static_cast<long long>(row.time), static_cast<long long>(row.freeBytes),
                    static_cast<long long>(row.totalBytes), kindName(forecast.kind), levelName(forecast.level),
                    static_cast<long long>(forecast.seconds), forecast.recurring ? 1 : 0, posted ? 1 : 0,
                    static_cast<long long>(secondsUntil(forecast, row.freeBytes, redBytes)),
                    static_cast<long long>(secondsUntil(forecast, row.freeBytes, fullAt)), forecast.bytesPerHour,
                    static_cast<long long>(forecast.lowPeriod), static_cast<long long>(forecast.nextLowIn),
                    forecast.nextLowBytes, forecast.lowFallPerPeriod);
    }
    return 0;
}
