// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "EarlyWarning.h"
#include "Forecast.h"
#include "History.h"
#include "HistoryChart.h"
#include "StorageStatus.h"

#include <QObject>

#include <optional>

class Preferences;

// Keeps the history of checks and the forecast made from it: each check becomes a row of the
// history file (the first one after a cleanup run marked as such), the forecast is made anew, and
// an early warning that is due follows as its own signal. The file is read once, at the first
// check; a row that cannot be written is kept in memory and logged, never shown. Main thread only.
class ForecastKeeper : public QObject {
    Q_OBJECT
public:
    // `historyPath` empty: the user's own (historyFilePath()).
    explicit ForecastKeeper(Preferences& preferences, const QString& historyPath = QString(),
                            QObject* parent = nullptr);

    const History& history() const { return history_; }
    // The forecast of the last check; absent before the first.
    const std::optional<Forecast>& forecast() const { return forecast_; }
    // What the chart shows after the last check.
    HistoryChartData chartData() const;

public slots:
    void record(const StorageStatus& status);
    // A cleanup run of ours ended: the next row is marked.
    void cleanupFinished();

signals:
    // After each check, with the menu row's text.
    void forecastChanged(const QString& menuText);
    void earlyWarningDue(const EarlyWarningDecision& decision);

private:
    Preferences& preferences_;
    History history_;
    bool loaded_ = false;
    bool cleanupPending_ = false;
    std::optional<Forecast> forecast_;
    std::int64_t lastCheck_ = 0;
    EarlyWarningMemory earlyMemory_;
};
