// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FolderSnapshots.h"

#include <QMetaType>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Which folders grew between two snapshots: plain functions of the snapshots, no file, no clock.

struct FolderGrowth {
    QByteArray path; // relative to the home; empty for the home itself
    std::int64_t bytesNow = 0;
    std::int64_t change = 0;

    friend bool operator==(const FolderGrowth&, const FolderGrowth&) = default;
};

struct GrowthReport {
    bool compared = false;   // false with fewer than two snapshots
    std::int64_t since = 0;  // the older snapshot's time
    std::int64_t newest = 0; // the newer snapshot's time (0 without any)
    std::vector<FolderGrowth> folders;
};

// The folders that grew from `before` to `after`, most first, at most `limit`. A folder is left
// out when one folder inside it explains nine tenths of its growth or more: that one is listed
// instead, down to the deepest. A folder missing from `before` (it was below the threshold then)
// counts from 0; growth below 1 MB is left out.
std::vector<FolderGrowth> folderGrowth(const FolderSnapshot& before, const FolderSnapshot& after,
                                       std::size_t limit = 10);

// The snapshot to compare the newest with: the one nearest to 24 hours before it (which is the
// oldest when none is that old). Null with fewer than two.
const FolderSnapshot* comparisonBase(std::span<const FolderSnapshot> snapshots);

// The growth list of `snapshots` (oldest first), newest against comparisonBase().
GrowthReport growthReport(std::span<const FolderSnapshot> snapshots, std::size_t limit = 10);

Q_DECLARE_METATYPE(GrowthReport)
