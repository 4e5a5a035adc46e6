// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryWindow.h"

#include "GrowthText.h"
#include "Text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the history window and fills it with what its owner hands in. The constructor lays out
// the range buttons, the chart and an empty growth list; afterwards setData passes straight
// through to the chart, while setGrowth rebuilds the list's rows from scratch. A click on a range
// button goes directly to the chart, and a click on a row's button leaves the window as
// showFolderRequested, so opening the folder is left to the receiver.
HistoryWindow::HistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), chart_(new HistoryChart(this)), ranges_(new QButtonGroup(this)),
      growthRows_(new QVBoxLayout) {
    setWindowTitle(L("Verlauf"));
    auto* buttons = new QHBoxLayout;
    const std::pair<HistoryRange, QString> choices[] = {
        {HistoryRange::day, L("24 Stunden")}, {HistoryRange::week, L("7 Tage")}, {HistoryRange::month, L("30 Tage")}};
    for (const auto& [range, title] : choices) {
        auto* button = new QPushButton(title, this);
        button->setCheckable(true);
        button->setChecked(range == chart_->range());
        // The id is the enum's own value (day 0, week 1, month 2), which lets idClicked cast it
        // back and rangeButton look it up.
        ranges_->addButton(button, static_cast<int>(range));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    connect(ranges_, &QButtonGroup::idClicked, this,
            [this](int id) { chart_->setRange(static_cast<HistoryRange>(id)); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(chart_, 1);
    auto* heading = new QLabel(L("Was wächst"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    // The rows' layout was created without a parent; from here on the window's layout owns it.
    layout->addLayout(growthRows_);
    // A report without folders gives a single label, so the list is not blank before the first
    // real report.
    setGrowth(GrowthReport{}, QString());
}

void HistoryWindow::setGrowth(const GrowthReport& report, const QString& home) {
    // takeAt hands over ownership, and deleting a layout does not delete the widgets in it. The
    // label and button of each row are therefore deleted one by one before their items and the row
    // itself.
    while (QLayoutItem* item = growthRows_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    // These lists still point at the widgets just deleted.
    growthLabels_.clear();
    growthButtons_.clear();
    if (!report.compared || report.folders.empty()) {
        auto* none = new QLabel(report.compared ? growthLines(report).trimmed() : noComparisonText(), this);
        none->setWordWrap(true);
        growthLabels_ += none;
        growthRows_->addWidget(none);
        return;
    }
    // Tabbing goes from the last range button through the rows' buttons from top to bottom.
    QWidget* before = rangeButton(HistoryRange::month);
    for (const FolderGrowth& folder : report.folders) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(growthRowText(folder, report.newest - report.since), this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* show = new QPushButton(L("Im Dateimanager zeigen"), this);
        // The button's name says which folder it shows; the row's text is its description.
        show->setAccessibleName(L("%@ im Dateimanager zeigen")(homePathText(folder.path)));
        show->setAccessibleDescription(text->text());
        // The click comes long after this call, when the report may be gone, so the handler keeps
        // its own copy of the path.
        const QString path = absoluteFolder(home, folder.path);
        connect(show, &QPushButton::clicked, this, [this, path] { emit showFolderRequested(path); });
        setTabOrder(before, show);
        before = show;
        row->addWidget(text, 1);
        row->addWidget(show);
        growthRows_->addLayout(row);
        growthLabels_ += text;
        growthButtons_ += show;
    }
}

QStringList HistoryWindow::growthTexts() const {
    QStringList texts;
    for (const QLabel* label : growthLabels_)
        texts += label->text();
    return texts;
}

QAbstractButton* HistoryWindow::growthButton(int row) const {
    // The single label shown in place of rows has no button, so row 0 can have a text and still
    // give null here.
    return row >= 0 && row < growthButtons_.size() ? growthButtons_[row] : nullptr;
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
