// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Clock.h"

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC)) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void set(const QDateTime& time) { now_ = time; }
    void advance(double seconds) { now_ = now_.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime now_;
};
