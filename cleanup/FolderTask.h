// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupEnvironment.h"
#include "CleanupTask.h"
#include "ProtectedFolders.h"
#include "TreeWalk.h"

// A task's folder opened for a walk (ProtectedFolders.h), with the bounds of that walk: only the
// user's entries, never into a protected folder. Missing: nothing to do; refused: not ours to empty.
struct OpenTaskFolder {
    UniqueFd fd;
    WalkBounds bounds;
    bool refused = false;
};

// Opens `folder` for a walk unless it is not the user's, is one of the user's own folders or
// holds one (a cache folder made a link to the home or to ~/Pictures by hand, say), or is not fit
// for `use`. The user's folders are read again at each call, and the check is made on the
// descriptor that is then walked, so a link swapped in later cannot redirect it.
OpenTaskFolder openTaskFolder(const QString& folder, const CleanupEnvironment& env, FolderUse use = FolderUse::named);

// A task that measures and empties one folder, keeping the folder itself. Missing, it measures 0
// and its run is done; refused or unreadable, it measures absent and its run fails, leaving
// everything as it is.
CleanupTask folderTask(QString title, QString detail, bool defaultOn, const QString& folder,
                       const CleanupEnvironment& env, FolderUse use = FolderUse::named);

// The outcome of a removal that left `notRemoved` entries behind, stopped by `cancel` or not.
TaskOutcome removalOutcome(std::int64_t notRemoved, const CancelToken& cancel);
// The same for a removal within bounds: a folder that could not be listed makes it fail.
TaskOutcome removalOutcome(const RemovalCount& count, const CancelToken& cancel);
// The outcome of a task whose folder was refused.
TaskOutcome refusedOutcome();
