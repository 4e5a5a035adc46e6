// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryWindow.h"

#include "Text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

HistoryWindow::HistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), chart_(new HistoryChart(this)), ranges_(new QButtonGroup(this)) {
    setWindowTitle(L("Verlauf"));
    auto* buttons = new QHBoxLayout;
    const std::pair<HistoryRange, QString> choices[] = {
        {HistoryRange::day, L("24 Stunden")}, {HistoryRange::week, L("7 Tage")}, {HistoryRange::month, L("30 Tage")}};
    for (const auto& [range, title] : choices) {
        auto* button = new QPushButton(title, this);
        button->setCheckable(true);
        button->setChecked(range == chart_->range());
        ranges_->addButton(button, static_cast<int>(range));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    connect(ranges_, &QButtonGroup::idClicked, this,
            [this](int id) { chart_->setRange(static_cast<HistoryRange>(id)); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(chart_, 1);
}

void HistoryWindow::setData(HistoryChartData chartData) {
    chart_->setData(std::move(chartData));
}

void HistoryWindow::present() {
    show();
    raise();
    activateWindow();
}

QAbstractButton* HistoryWindow::rangeButton(HistoryRange range) const {
    return ranges_->button(static_cast<int>(range));
}
