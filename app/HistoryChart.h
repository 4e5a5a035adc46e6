// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Forecast.h"
#include "History.h"

#include <QWidget>

#include <cstdint>
#include <vector>

// What the chart shows: the history up to the current check, the thresholds and the forecast.
struct HistoryChartData {
    std::vector<HistoryRow> rows; // time order; the current check is the last row at `now`
    std::int64_t now = 0;         // Unix seconds
    double yellowGB = 0;
    double redGB = 0;
    Forecast forecast;
};

// The span of time the chart shows, back from now.
enum class HistoryRange { day, week, month };

// Free space over time, painted by hand: a line of free GB, the yellow and red thresholds as
// coloured lines labelled "Gelb" and "Rot", the forecast as a dashed continuation, and Halvory's
// cleanups as marks on the line. Dates and GB are written in the app's locale. A quarter of the
// range is left on the right for the forecast.
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    void setData(HistoryChartData chartData);
    void setRange(HistoryRange range);
    HistoryRange range() const { return range_; }

    // Where a time and an amount of free space are drawn, in widget coordinates.
    QPointF positionOf(std::int64_t time, double freeGB) const;
    // The painted area inside the axes.
    QRectF plotArea() const;
    // Where the labels of the thresholds are written, in widget coordinates.
    struct ThresholdLabels {
        QRectF yellow;
        QRectF red;
    };
    ThresholdLabels thresholdLabels() const;

    // Colours of the lines, for whoever draws a legend or checks a picture.
    static QColor yellowColor();
    static QColor redColor();
    static QColor freeColor();
    static QColor cleanupColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t spanSeconds() const;
    double topGB() const;

    HistoryChartData data_;
    HistoryRange range_ = HistoryRange::week;
};
