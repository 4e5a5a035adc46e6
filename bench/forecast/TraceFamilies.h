// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "History.h"

#include <cstdint>
#include <string>
#include <vector>

// Seeded traces of free space, one check every five minutes over five weeks, in families that
// stand for what disks do: steady and accelerating fills, runaway writers, daily and weekly
// churn, downloads that stop, cleanups, a laptop that sleeps, a clock that jumps, a random walk,
// disks that stay near or under red. The same seed gives the same traces.
struct GeneratedTrace {
    std::string name;
    std::string family;
    bool gradual = false; // a fill over days, which a forecast should see a day ahead
    double yellowGB = 80;
    double redGB = 50;
    std::vector<HistoryRow> rows;     // in the order a program would have checked
    std::vector<std::int64_t> onsets; // when a fill began (row times), for misses that no rule can avoid
};

std::vector<std::string> traceFamilies();

// `perFamily` traces of each family.
std::vector<GeneratedTrace> generateTraces(std::uint64_t seed, int perFamily);
