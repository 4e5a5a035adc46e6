#pragma once

#include <cstdint>
#include <optional>

struct Capacity {
    std::int64_t free = 0;
    std::int64_t purgeable = 0;
    std::int64_t total = 0;
};

// Capacity of the volume holding `path`; absent when it cannot be read.
std::optional<Capacity> diskSpace(const char* path);

// Capacity of the start-up volume.
inline std::optional<Capacity> diskSpace() {
    return diskSpace("/");
}
