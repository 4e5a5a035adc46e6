// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HistoryWindow.h"

#include <QObject>
#include <QPointer>

class ForecastKeeper;

// Opens the one window "Verlauf": opened again, it comes to the front. While it is open, each
// check hands it the history anew. Main thread only.
class HistoryWindowOpener : public QObject {
    Q_OBJECT
public:
    explicit HistoryWindowOpener(const ForecastKeeper& keeper, QObject* parent = nullptr);
    ~HistoryWindowOpener() override;

    // The window once it has been opened.
    HistoryWindow* window() const { return window_; }

public slots:
    void open();
    // A check was recorded: an open window shows it.
    void refresh();

private:
    const ForecastKeeper& keeper_;
    QPointer<HistoryWindow> window_;
};
