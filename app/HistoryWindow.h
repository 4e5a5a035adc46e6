// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FolderGrowth.h"
#include "HistoryChart.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QVBoxLayout;

// The window "Verlauf": the chart of free space with the ranges "24 Stunden", "7 Tage" and
// "30 Tage" to choose from, and under it "Was wächst": the folders that grew most, each with a
// button that shows it in the file manager. It holds no history of its own; whoever opens it hands
// it the data and hands it again after each check. Closing hides it.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    void setData(HistoryChartData chartData);
    // The growth list, its paths relative to `home`.
    void setGrowth(const GrowthReport& report, const QString& home);
    // Shows the window, or brings it to the front when it is open already.
    void present();

    HistoryChart* chart() const { return chart_; }
    QAbstractButton* rangeButton(HistoryRange range) const;
    // The rows of "Was wächst": their texts, and the button of each.
    QStringList growthTexts() const;
    QAbstractButton* growthButton(int row) const;

signals:
    // A row's button was pressed: the absolute path of its folder.
    void showFolderRequested(const QString& folder);

private:
    HistoryChart* chart_;
    QButtonGroup* ranges_;
    QVBoxLayout* growthRows_;
    QList<QLabel*> growthLabels_;
    QList<QAbstractButton*> growthButtons_;
};
