#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// One way to win space back: the texts of its row, its flags and two callbacks. measure() and
// run() block and are called on background threads only.
struct CleanupTask {
    QString title;
    QString detail;
    bool defaultOn = false;
    bool permanent = false;                               // destroys data for good: the window asks first
    bool isICloud = false;                                // evicts cloud-drive copies: the report adds a note
    std::function<std::optional<std::int64_t>()> measure; // bytes it would free; absent: cannot tell
    std::function<void()> run;
};
