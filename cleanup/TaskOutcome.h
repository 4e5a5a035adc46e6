// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>

// How one run of a cleanup task ended: done; partly done, with the number of items that could not
// be removed, of which `skipped` were left alone as other users' or protected; or failed, with the
// reason (a tool that failed or ran out of time, a folder that was refused or could not be read).
struct TaskOutcome {
    enum class Kind { done, partlyDone, failed };

    Kind kind = Kind::done;
    std::int64_t notRemoved = 0; // partly done: items left behind
    QString reason;              // failed: for the diagnostics, not shown
    std::int64_t skipped = 0;    // partly done: of the items left behind, those not the user's

    static TaskOutcome done() { return {}; }
    static TaskOutcome partlyDone(std::int64_t notRemoved, std::int64_t skipped = 0) {
        return notRemoved > 0 ? TaskOutcome{Kind::partlyDone, notRemoved, {}, skipped} : done();
    }
    static TaskOutcome failed(QString reason) { return {Kind::failed, 0, std::move(reason), 0}; }

    bool finished() const { return kind == Kind::done; }

    // Two parts of one run together: a failure outweighs leftovers, leftovers add up.
    TaskOutcome& operator+=(const TaskOutcome& other) {
        if (kind == Kind::failed)
            return *this;
        if (other.kind == Kind::failed)
            return *this = other;
        return *this = partlyDone(notRemoved + other.notRemoved, skipped + other.skipped);
    }
    bool operator==(const TaskOutcome&) const = default;
};
