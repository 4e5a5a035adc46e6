// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"
#include "TaskOutcome.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// One way to win space back: the texts of its row, its flags and two callbacks. measure() and
// run() block, are called on background threads only, and stop early once `cancel` is set.
struct CleanupTask {
    QString title;
    QString detail;
    bool defaultOn = false;
    bool permanent = false; // destroys data for good: the window asks first
    // A sentence the report adds when the task ran (eviction that still takes effect); empty: none.
    QString reportNote;
    // Bytes it would free; absent: cannot tell.
    std::function<std::optional<std::int64_t>(const CancelToken& cancel)> measure;
    std::function<TaskOutcome(const CancelToken& cancel)> run;
};
