#pragma once

#include <cstdint>
#include <optional>

// Walkers over the tree below one folder, named by a native (byte) path. The folder itself is
// resolved like any path; everything below it is reached only through open folder descriptors,
// one name at a time, never following a symlink and never entering another mount. Folders deeper
// than a small bound are closed and re-opened through ".." with a check of their identity, so any
// depth works within a few dozen descriptors. Both spread the work over two threads.

// Bytes allocated on disk (st_blocks x 512) by every entry below `folder` that is not a folder,
// at every depth. Subfolders that cannot be entered add 0. Absent when `folder` cannot be listed.
std::optional<std::int64_t> allocatedBytesBelow(const char* folder);

// Removes every entry below `folder` and keeps `folder`. Symlinks are removed as links, mounts
// inside are left as they are, entries that cannot be removed are skipped.
void removeEverythingBelow(const char* folder);

// The same two walks below a folder that is already open as `folderFd` (O_PATH will do), for a
// caller that has checked which folder the descriptor is: nothing is resolved by path again.
// The descriptor stays open.
std::optional<std::int64_t> allocatedBytesBelow(int folderFd);
void removeEverythingBelow(int folderFd);
