// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

struct CleanupEnvironment;

// The folders a cleanup task must never empty: the home folder, every folder above it, the
// user's own folders (UserFolders.h), every folder above one of those, and every folder inside
// one. Each is known by device and inode, so that a folder is judged by what it really is (after
// symlinks, "..", repeated slashes and bind mounts) and not by how its path is spelled.
class ProtectedFolders {
public:
    // Absent when `home` is not an absolute path or the way up from it cannot be followed. User
    // folders that do not exist protect nothing.
    static std::optional<ProtectedFolders> of(const QString& home, const QStringList& userFolders);
    // The home and user folders of `env`, read afresh.
    static std::optional<ProtectedFolders> of(const CleanupEnvironment& env);

    // True when the open folder `fd` is one of the protected folders, holds one, lies inside a
    // user folder, or cannot be told apart from them.
    bool refuses(int fd) const;

private:
    using Id = std::pair<dev_t, ino_t>;
    std::vector<Id> lineage_;     // the home, the user folders and every folder above each
    std::vector<Id> userFolders_; // those user folders that are not the home or above it
};

// Opens `folder` as a folder (O_PATH; the path is resolved as usual, symlinks included) and
// returns the descriptor, or an invalid one when it is no folder, cannot be reached, or is
// refused by `protectedFolders`. The caller walks this descriptor, never the path again, so a
// link swapped in after the check cannot redirect it.
UniqueFd openTaskFolder(const QString& folder, const ProtectedFolders& protectedFolders);
