// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

// Walkers over the tree below one folder, named by a native (byte) path. The folder itself is
// resolved like any path; everything below it is reached only through open folder descriptors,
// one name at a time, never following a symlink and never entering another mount. Folders deeper
// than a small bound are closed and re-opened through ".." with a check of their identity, so any
// depth works within a few dozen descriptors. Both spread the work over two threads, and both stop
// between two entries once `cancel` is set.

// Bytes allocated on disk (st_blocks x 512) by every entry below `folder` that is not a folder,
// at every depth. Subfolders that cannot be entered add 0. Absent when `folder` cannot be listed.
std::optional<std::int64_t> allocatedBytesBelow(const char* folder, const CancelToken& cancel = {});

// Removes every entry below `folder` and keeps `folder`. Symlinks are removed as links, mounts
// inside are left as they are, entries that cannot be removed are skipped. Returns how many
// entries could not be removed (a folder left only because something in it stayed is not counted
// again; one that could not be entered counts once). Each is logged to the cleanup category.
std::int64_t removeEverythingBelow(const char* folder, const CancelToken& cancel = {});

// The same two walks below a folder that is already open as `folderFd` (O_PATH will do), for a
// caller that has checked which folder the descriptor is: nothing is resolved by path again.
// The descriptor stays open.
std::optional<std::int64_t> allocatedBytesBelow(int folderFd, const CancelToken& cancel = {});
std::int64_t removeEverythingBelow(int folderFd, const CancelToken& cancel = {});

// What a walk below a task's folder may touch. Entries of other users are left as they are: a
// folder of theirs is not entered, a file of theirs not counted and not removed. A barrier folder
// (device and inode) is not entered wherever it is met, whatever path leads there.
struct WalkBounds {
    std::optional<uid_t> owner; // absent: anyone's
    std::vector<std::pair<dev_t, ino_t>> barriers;
};

// How a removal within bounds ended.
struct RemovalCount {
    std::int64_t notRemoved = 0; // entries that stayed, the skipped ones included
    std::int64_t skipped = 0;    // of those, entries of others and barrier folders left alone
    bool listed = false;         // the folder itself could be listed
};

// The two walks within `bounds`. The folder `folderFd` itself must belong to the owner, else
// nothing below it is counted (absent) or removed (one entry skipped, not listed). Checking the
// owner of each entry costs removal one fstatat per entry that is not a folder.
std::optional<std::int64_t> allocatedBytesBelow(int folderFd, const WalkBounds& bounds, const CancelToken& cancel = {});
RemovalCount removeEverythingBelow(int folderFd, const WalkBounds& bounds, const CancelToken& cancel = {});
