// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct Capacity {
    std::int64_t free = 0;
    // What could be freed on top of `free` without the user's files: on Linux, the Trash on the
    // volume. diskSpace() leaves it 0.
    std::int64_t purgeable = 0;
    std::int64_t total = 0;
};

// Capacity of the file system holding `path`; absent when it cannot be read.
std::optional<Capacity> diskSpace(const char* path);

// The folder whose file system is watched: the home folder, where every cleanup task frees space;
// empty where there is none. Never another folder in its stead: figures of another volume would
// be wrong figures.
QString watchedFolder();

// Capacity of the watched volume: the file system that holds the home folder. That is "/" on most
// machines, and a /home of its own where there is one. Absent without a home folder or when it
// cannot be read.
std::optional<Capacity> diskSpace();

// Where the watched volume is mounted: "/" on most machines, "/home" where that is a file system
// of its own; empty when the home folder cannot be resolved.
QString watchedVolume();

// The mount point of the file system that holds `path` (symlinks resolved); empty when `path`
// cannot be resolved. Needs no /proc.
QString mountPointOf(const char* path);
