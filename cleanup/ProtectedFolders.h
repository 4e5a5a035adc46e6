// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Mounts.h"
#include "TreeWalk.h"
#include "UniqueFd.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

struct CleanupEnvironment;

// How a task comes by a folder, which decides what else the folder must not be.
enum class FolderUse {
    // A folder the program names itself (the Trash, the session logs).
    named,
    // The cache folder, which a variable may move anywhere: never a settings or data folder, one
    // holding one, or one inside one.
    cache,
    // A package tool's own folder, which a variable may move: never a settings or data folder or
    // one holding one (the caches a task empties below it may lie inside the data folder).
    toolFolder,
};

// The folders a cleanup task must never empty: the home folder, every folder above it, the
// user's own folders (UserFolders.h), every folder above one of those, and every folder inside
// one; for a cache folder also the settings and data folders. Each is known by device and inode,
// so that a folder is judged by what it really is (after symlinks, "..", repeated slashes and bind
// mounts) and not by how its path is spelled. "Above" counts twice for a bind mount: above where it
// is mounted, and above its source, where its files live.
class ProtectedFolders {
public:
    // Absent when `home` is not an absolute path or the way up from it cannot be followed. Folders
    // that do not exist protect nothing. `settingsFolders` are the settings and data folders.
    static std::optional<ProtectedFolders> of(const QString& home, const QStringList& userFolders,
                                              const QStringList& settingsFolders = {});
    // The home, user folders and settings folders of `env`, read afresh.
    static std::optional<ProtectedFolders> of(const CleanupEnvironment& env);

    // True when the open folder `fd` may not be a task's folder for `use`: it is not the user's
    // own; it is one of the protected folders, holds one, lies inside a user folder, or cannot be
    // told apart from them; it is a bind mount whose source is nowhere to be seen; or, as root,
    // it lies outside the home.
    bool refuses(int fd, FolderUse use = FolderUse::named) const;

    // The bounds of a walk below a folder that was not refused: the user's entries only, and
    // never into one of the protected folders, wherever the walk meets it.
    WalkBounds walkBounds() const;

private:
    using Id = std::pair<dev_t, ino_t>;
    uid_t user_ = 0;
    Id home_{};
    bool homeIsRoot_ = false;
    MountTable mounts_;
    std::vector<Id> lineage_;         // the home, the user folders and every folder above each
    std::vector<Id> userFolders_;     // those user folders that are not the home or above it
    std::vector<Id> settings_;        // the settings and data folders
    std::vector<Id> settingsLineage_; // those and every folder above each
};

// Opens `folder` as a folder (O_PATH; the path is resolved as usual, symlinks included) and
// returns the descriptor, or an invalid one when it is missing, no folder, cannot be reached, or
// is refused by `protectedFolders` for `use`; `refused` (when given) tells the missing folder,
// which holds nothing to remove, from the others. The caller walks this descriptor, never the
// path again, so a link swapped in after the check cannot redirect it.
UniqueFd openTaskFolder(const QString& folder, const ProtectedFolders& protectedFolders,
                        FolderUse use = FolderUse::named, bool* refused = nullptr);
