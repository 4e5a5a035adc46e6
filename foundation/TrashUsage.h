// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

// How much space freedesktop Trash folders hold, read cheaply enough for every check: one listing
// of info/ and files/ with a stat of each top-level entry in files/ (an info file only when its
// name or inode is new), the Trash's own directorysizes cache for trashed folders, and for a folder the cache does not
// know, one walk whose result is remembered until that folder changes (another inode or modification time). Nothing is
// ever written into the Trash. Not thread-safe: one caller at a time.
class TrashUsage {
public:
    // Bytes allocated below the folder open as `folderFd`, never following a symlink; absent when
    // it cannot be listed.
    using Walk = std::function<std::optional<std::int64_t>(int folderFd)>;

    explicit TrashUsage(Walk walk);

    // Bytes held by the Trash folders `trashes` (paths; a missing one holds nothing): every
    // trashed entry that is not a folder by its allocated blocks (st_blocks x 512: what the disk
    // gets back, sparse files included; a symlink counts as the link itself), every trashed folder
    // by its cache entry or a remembered walk, plus the info files and the cache file. What is
    // remembered for folders that are gone is forgotten.
    std::int64_t bytesIn(const QStringList& trashes);

private:
    // A trashed folder as it was walked.
    struct Walked {
        dev_t dev = 0;
        ino_t ino = 0;
        struct timespec mtime {};
        std::int64_t bytes = 0;
    };
    // An info file as it was read. Info files are written once and never changed, so one with the
    // same name and inode is the same file.
    struct InfoFile {
        ino_t ino = 0;
        bool regular = false; // only a regular file dates a cache line
        struct timespec mtime {};
        std::int64_t bytes = 0;
    };
    struct Memory {
        std::map<std::string, Walked> folders; // by name in files/
        std::map<std::string, InfoFile> info;  // by name in info/
    };

    std::int64_t bytesInOne(const QString& trash, const Memory& before, Memory& after);

    Walk walk_;
    std::map<QString, Memory> remembered_; // by Trash folder
};
