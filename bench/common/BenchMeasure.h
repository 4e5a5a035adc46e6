// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// What every benchmark measures the same way: wall time, medians, and this process's memory.

// The wall-clock seconds `work` takes.
inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of `values`; NaN when there are none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The number after `key` (with its colon, "VmRSS:") in a /proc file of this process such as
// /proc/self/status or /proc/self/smaps_rollup, in kB; -1 when the file or the key is missing.
inline long procKb(const char* file, const char* key) {
    std::FILE* f = std::fopen(file, "r");
    if (!f)
        return -1;
    long value = -1;
    char line[512];
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, length) == 0) {
            value = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}
