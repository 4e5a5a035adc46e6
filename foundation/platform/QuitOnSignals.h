// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the program through its event loop instead of on the spot: the
// handler only writes the signal's number into a pipe, and the loop, once back from whatever it
// was doing (a save runs to its end or is rolled back), reads it and leaves every loop with status
// 0, so the objects are taken down in order. Later signals of these are taken the same way. One
// object per process: the handler has room for one pipe.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // False when the handlers could not be set (the signals then end the program as they used to).
    bool installed() const { return installed_; }

signals:
    // A signal arrived; the event loops are told to end right after.
    void received(int signalNumber);

private:
    void readSignals();

    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};
