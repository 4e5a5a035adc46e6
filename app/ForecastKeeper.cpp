// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForecastKeeper.h"

#include "ForecastText.h"
#include "Log.h"
#include "Preferences.h"
#include "WholeFile.h"

// Turns each storage check into a history row, a new forecast and, when due, an early warning.
// record() works in a fixed order: load once, build the row, forecast from the older rows, append,
// decide, then signal. chartData() hands the same state to the chart, and cleanupFinished() only
// sets a flag for the next record().
ForecastKeeper::ForecastKeeper(Preferences& preferences, const QString& historyPath, QObject* parent)
    : QObject(parent), preferences_(preferences), history_(historyPath.isEmpty() ? historyFilePath() : historyPath) {
    qRegisterMetaType<EarlyWarningDecision>();
}

HistoryChartData ForecastKeeper::chartData() const {
    HistoryChartData data;
    data.rows = history_.rows();
    data.now = lastCheck_;
    data.yellowGB = preferences_.yellowGB();
    data.redGB = preferences_.redGB();
    data.forecast = forecast_.value_or(Forecast{});
    return data;
}

void ForecastKeeper::record(const StorageStatus& status) {
    const std::int64_t now = status.checkedAt.toSecsSinceEpoch();
    if (!loaded_) {
        // Set before loading, so a failed read is logged once and not tried again at each check.
        loaded_ = true;
        if (const int error = history_.load(now); error != 0)
            qCWarning(lcMonitor) << "cannot read the history" << history_.path() << systemReason(error);
    }
    const HistoryRow row{now, status.capacity.free, status.capacity.total, cleanupPending_};
    // The mark belongs to one row; left set, later rows would count as cleanups too.
    cleanupPending_ = false;
    const double yellowGB = preferences_.yellowGB();
    const double redGB = preferences_.redGB();
    // Made before the row joins the history: the check is the forecast's "now".
    forecast_ = forecastFrom(history_.rows(), row, yellowGB, redGB);
    if (const int error = history_.append(row); error != 0)
        qCWarning(lcMonitor) << "cannot write the history" << history_.path() << systemReason(error);
    lastCheck_ = now;

    const EarlyWarningDecision decision = decideEarlyWarning(*forecast_, row.freeBytes, redGB, now, earlyMemory_);
    // Stored before the signals, posted or not, so a slot that starts another check meets the
    // current memory.
    earlyMemory_ = decision.memory;
    emit forecastChanged(forecastMenuText(*forecast_));
    if (decision.post)
        emit earlyWarningDue(decision);
}

void ForecastKeeper::cleanupFinished() {
    cleanupPending_ = true;
}
