// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SnapshotPolicy.h"

namespace {

// Decides in a fixed order: no snapshot yet, a due warning, the spacing, and last the size of the
// fall.
constexpr std::int64_t kFallBytes = 2'000'000'000;

} // namespace

bool snapshotDue(const std::optional<LastSnapshot>& last, const SnapshotMoment& moment) {
    if (!last)
        return true;
    const bool clockWentBack = moment.now < last->time;
    const std::int64_t age = moment.now - last->time;
    if (moment.warningDue && (clockWentBack || age >= kSnapshotFreshFor))
        return true;
    if (!clockWentBack && age < kSnapshotSpacing)
        return false;
    const std::int64_t fell = last->freeBytes - moment.freeBytes;
    // With 100 GB in total a fall of 1 GB is enough; above 200 GB the fixed 2 GB is reached first.
    return fell >= kFallBytes || (moment.totalBytes > 0 && fell * 100 >= moment.totalBytes);
}
