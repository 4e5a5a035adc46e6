// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HistoryChart.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// The window "Verlauf": the chart of free space with the ranges "24 Stunden", "7 Tage" and
// "30 Tage" to choose from. It holds no history of its own; whoever opens it hands it the data
// and hands it again after each check. Closing hides it.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    void setData(HistoryChartData chartData);
    // Shows the window, or brings it to the front when it is open already.
    void present();

    HistoryChart* chart() const { return chart_; }
    QAbstractButton* rangeButton(HistoryRange range) const;

private:
    HistoryChart* chart_;
    QButtonGroup* ranges_;
};
