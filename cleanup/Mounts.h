// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

// Who a folder is: device and inode, its owner, and the mount it was reached through where the
// kernel says (statx STATX_MNT_ID). The mount tells a bind mount of the same file system apart,
// which the device cannot.
struct FolderIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    std::uint64_t mount = 0;
    bool knowsMount = false;

    std::pair<dev_t, ino_t> id() const { return {dev, ino}; }
};

// The identity of the open file `fd` (O_PATH will do); absent when it cannot be read.
std::optional<FolderIdentity> identityOf(int fd);

// One line of /proc/self/mountinfo: the mount's id, its device, the folder of that file system
// it shows (its root, "/" for the whole file system) and where it is mounted.
struct MountEntry {
    std::uint64_t id = 0;
    dev_t dev = 0;
    QByteArray root;
    QByteArray mountPoint;
};

// The mounts of this process's namespace, read once.
class MountTable {
public:
    static MountTable read();
    static MountTable fromText(const QByteArray& text);

    const std::vector<MountEntry>& entries() const { return entries_; }

    // The mount whose root the open folder `fd` is, or absent when `fd` is no mount's root.
    std::optional<MountEntry> mountAt(int fd) const;

    // For a folder `fd` that is a bind mount of a folder inside a file system (its mount's root is
    // not "/"): that folder opened (O_PATH) where another mount of the same file system shows
    // it, checked to be the same folder. `bind` tells whether `fd` is such a bind mount; an
    // invalid result with `bind` set means its source is nowhere to be seen.
    UniqueFd bindSourceOf(int fd, bool* bind) const;

    // Device and inode of the root of every mount on `dev` (a bind mount's root is its source
    // folder), for walks that cannot tell mounts apart by their ids.
    std::vector<std::pair<dev_t, ino_t>> mountRootsOn(dev_t dev) const;

private:
    std::vector<MountEntry> entries_;
};
