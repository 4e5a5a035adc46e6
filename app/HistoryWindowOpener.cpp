// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryWindowOpener.h"

#include "ForecastKeeper.h"

HistoryWindowOpener::HistoryWindowOpener(const ForecastKeeper& keeper, QObject* parent)
    : QObject(parent), keeper_(keeper) {}

// The window is created without a parent, so nothing else deletes it. If it was never opened, the
// pointer is null and the delete does nothing.
HistoryWindowOpener::~HistoryWindowOpener() {
    delete window_.data();
}

void HistoryWindowOpener::open() {
    if (!window_)
        window_ = new HistoryWindow;
    window_->setData(keeper_.chartData());
    window_->present();
}

// A hidden window is skipped without loss, because open() hands over fresh data before showing it.
void HistoryWindowOpener::refresh() {
    if (window_ && window_->isVisible())
        window_->setData(keeper_.chartData());
}
