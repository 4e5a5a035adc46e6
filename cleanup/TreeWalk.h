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

// The same for a folder already open as `folderFd` (which stays open and is not removed): for a
// caller that has checked what it opened and must not resolve a path again.
void removeEverythingBelow(int folderFd);
