// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryWindowOpener.h"

#include "ForecastKeeper.h"
#include "GrowthKeeper.h"
#include "Home.h"
#include "platform/ShowFolder.h"

// Creates the history window on the first open and keeps it for later ones, feeding it from the
// two keepers. The keepers are only borrowed and must outlive this object.
HistoryWindowOpener::HistoryWindowOpener(const ForecastKeeper& keeper, const GrowthKeeper* growth, QObject* parent)
    : QObject(parent), keeper_(keeper), growth_(growth) {}

HistoryWindowOpener::~HistoryWindowOpener() {
    // The window has no parent, so it is deleted here.
    delete window_.data();
}

void HistoryWindowOpener::open() {
    if (!window_) {
        window_ = new HistoryWindow;
        connect(window_, &HistoryWindow::showFolderRequested, window_,
                [window = window_.data()](const QString& folder) { showFolderInFileManager(folder, window); });
    }
    window_->setData(keeper_.chartData());
    if (growth_)
        window_->setGrowth(growth_->report(), homeFolder());
    window_->present();
}

void HistoryWindowOpener::refreshGrowth() {
    if (window_ && growth_)
        window_->setGrowth(growth_->report(), homeFolder());
}

void HistoryWindowOpener::refresh() {
    // A hidden window can be skipped because open() hands over fresh chart data before showing it.
    if (window_ && window_->isVisible())
        window_->setData(keeper_.chartData());
}
