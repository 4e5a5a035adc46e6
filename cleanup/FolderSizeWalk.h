// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The size of every folder near the top of a tree, in one walk: the read-only sibling of the
// walkers in TreeWalk.h, with the same rules. Everything below the folder is reached through open
// folder descriptors, one name at a time, never following a symlink and never entering another
// mount; deep folders are closed and re-opened through ".." with a check of their identity.
// Nothing is written. Memory grows with the folders down to `maxDepth`, not with the entries.

struct FolderSizeOptions {
    int maxDepth = 4;          // folders this many levels below the top are the deepest kept
    std::int64_t keepFrom = 0; // folders with fewer bytes than this are left out of the result
    int threads = 0;           // 0: the default for the machine
};

struct FolderSizeEntry {
    std::string path;       // relative to the top, "/" between names; empty for the top itself
    int depth = 0;          // 0 for the top
    std::int64_t bytes = 0; // st_blocks x 512 of every entry below it that is not a folder
};

struct FolderSizes {
    // The top first, then every kept folder, each after its parent (depth first, in no set order).
    std::vector<FolderSizeEntry> folders;
    // Folders that could not be opened or listed (no permission, vanished): counted, their
    // contents add nothing. Other mounts and symlinks are left out and not counted.
    std::int64_t unreadable = 0;
};

// Walks below the open folder `folderFd` (which stays open). Absent when the folder cannot be
// listed or the walk was cancelled: a partial walk is never taken for a whole one.
std::optional<FolderSizes> folderSizesBelow(int folderFd, const FolderSizeOptions& options = {},
                                            const CancelToken& cancel = {});
// The same for a folder named by path (resolved like any path).
std::optional<FolderSizes> folderSizesBelow(const char* folder, const FolderSizeOptions& options = {},
                                            const CancelToken& cancel = {});
