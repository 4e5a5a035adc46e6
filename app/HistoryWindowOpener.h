// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HistoryWindow.h"

#include <QObject>
#include <QPointer>

class ForecastKeeper;
class GrowthKeeper;

// Opens the one window "Verlauf": opened again, it comes to the front. While it is open, each
// check hands it the history anew, and each stored snapshot the growth list. A row's button shows
// its folder in the file manager. Main thread only.
class HistoryWindowOpener : public QObject {
    Q_OBJECT
public:
    // `growth` may be null: the window then has no comparison to show.
    explicit HistoryWindowOpener(const ForecastKeeper& keeper, const GrowthKeeper* growth = nullptr,
                                 QObject* parent = nullptr);
    ~HistoryWindowOpener() override;

    // The window once it has been opened.
    HistoryWindow* window() const { return window_; }

public slots:
    void open();
    // A check was recorded: an open window shows it.
    void refresh();
    // A snapshot was stored: an open window shows the new growth list.
    void refreshGrowth();

private:
    const ForecastKeeper& keeper_;
    const GrowthKeeper* growth_;
    QPointer<HistoryWindow> window_;
};
