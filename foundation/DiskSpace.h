#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

struct Capacity {
    Capacity() = default;
    Capacity(std::int64_t free, std::int64_t purgeable, std::int64_t total, QString mountPoint = {})
        : free(free), purgeable(purgeable), total(total), mountPoint(std::move(mountPoint)) {}

    std::int64_t free = 0;
    std::int64_t purgeable = 0;
    std::int64_t total = 0;
    // Where the measured file system is mounted ("/" for the root); empty when not told.
    QString mountPoint;
};

// Capacity of the file system holding `path`, with its mount point; absent when it cannot be read.
std::optional<Capacity> diskSpace(const char* path);

// Capacity of the watched volume: the file system that holds the home folder, where every
// cleanup task frees space. That is "/" on most machines, and a /home of its own where there is
// one. Without a home folder, "/".
std::optional<Capacity> diskSpace();

// The mount point of the file system that holds `path` (symlinks resolved); empty when `path`
// cannot be resolved. Needs no /proc.
QString mountPointOf(const char* path);
