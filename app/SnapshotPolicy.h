// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>

// When the folders of the home are measured again, as a plain function of its inputs. Never on a
// timer alone: only when free space fell, or a warning is due.

struct SnapshotMoment {
    std::int64_t now = 0; // Unix seconds
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
    bool warningDue = false; // an early warning or a red warning is due at this check
};

struct LastSnapshot {
    std::int64_t time = 0;
    std::int64_t freeBytes = 0;
};

// Seconds between two snapshots taken for a fall of free space.
inline constexpr std::int64_t kSnapshotSpacing = 6 * 3600;
// A due warning measures at once unless a snapshot is younger than this.
inline constexpr std::int64_t kSnapshotFreshFor = 3600;

// Due without any snapshot (the first one, to compare the next with); when free space fell by
// 2 GB or 1 % of the volume since the last one and that is 6 hours old or more; when a warning is
// due and the last one is an hour old or more. A clock set back before the last one counts as
// long after it.
bool snapshotDue(const std::optional<LastSnapshot>& last, const SnapshotMoment& moment);
