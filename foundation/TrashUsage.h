// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/types.h>
#include <unistd.h>

// How much space freedesktop Trash folders hold: one pass over info/ and files/ with a stat of each
// top-level entry, the Trash's own directorysizes cache for trashed folders, and for a folder the
// cache does not know, one walk whose result is remembered until that folder changes (another
// inode or modification time). The listings and the cache are streamed: what stays between calls
// is one small record per trashed folder, never one per entry. Nothing is ever written into the
// Trash. Slow with a big Trash, so callers run it off the interface thread; not thread-safe: one
// caller at a time.
class TrashUsage {
public:
    // Bytes allocated below the folder open as `folderFd`, never following a symlink; absent when
    // it cannot be listed.
    using Walk = std::function<std::optional<std::int64_t>(int folderFd)>;

    // Only Trash folders owned by `owner` count: another user's cannot be emptied by this one.
    explicit TrashUsage(Walk walk, uid_t owner = ::getuid());

    // Bytes held by the Trash folders `trashes` (paths; a missing one holds nothing): every
    // trashed entry that is not a folder by its allocated blocks (st_blocks x 512: what the disk
    // gets back, sparse files included; a symlink counts as the link itself), every trashed folder
    // by its cache line or a remembered walk, plus the info files and the cache file. `ceiling` is
    // the most the Trash can hold (the volume's used space): a cache line claiming more is not
    // believed and its folder is walked instead, and the total never exceeds it. What is
    // remembered for folders that are gone is forgotten.
    std::int64_t bytesIn(const QStringList& trashes, std::int64_t ceiling = std::numeric_limits<std::int64_t>::max());

private:
    // A trashed folder as it was last counted.
    struct Folder {
        dev_t dev = 0;
        ino_t ino = 0;
        struct timespec mtime {};
        struct timespec infoTime {}; // of its info file; tv_sec -1 when it had none
        std::int64_t bytes = 0;
        bool fromCache = false; // else walked
    };
    // The directorysizes file as it was when the folders were counted.
    struct CacheFile {
        ino_t ino = 0;
        off_t size = -1; // -1: there was none
        struct timespec mtime {};
    };
    struct Memory {
        CacheFile cache;
        std::unordered_map<std::string, Folder> folders; // by name in files/
    };

    std::int64_t bytesInOne(const QString& trash, std::int64_t ceiling, Memory& before, Memory& after);

    Walk walk_;
    uid_t owner_;
    std::unordered_map<std::string, Memory> remembered_; // by Trash folder
};
