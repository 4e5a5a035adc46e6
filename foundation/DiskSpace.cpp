#include "DiskSpace.h"

#include <sys/statvfs.h>

std::optional<Capacity> diskSpace(const char* path) {
    struct statvfs info {};
    if (statvfs(path, &info) != 0)
        return std::nullopt;
    const auto unit = static_cast<std::int64_t>(info.f_frsize);
    Capacity capacity;
    capacity.free = static_cast<std::int64_t>(info.f_bavail) * unit;
    capacity.total = static_cast<std::int64_t>(info.f_blocks) * unit;
    // Linux keeps no purgeable space: what is available for important use is what is free.
    const std::int64_t importantUsage = capacity.free;
    capacity.purgeable = importantUsage > capacity.free ? importantUsage - capacity.free : 0;
    return capacity;
}
