// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupEnvironment.h"
#include "CleanupTask.h"
#include "UniqueFd.h"

// Opens `folder` for a walk unless it is one of the user's own folders or holds one (a cache
// folder made a link to the home or to ~/Pictures by hand, say): ProtectedFolders.h. The user's
// folders are read again at each call, and the check is made on the descriptor that is then
// walked, so a link swapped in later cannot redirect it.
UniqueFd openTaskFolder(const QString& folder, const CleanupEnvironment& env);

// A task that measures and empties one folder, keeping the folder itself. Refused or missing,
// it measures absent and its run leaves everything as it is.
CleanupTask folderTask(QString title, QString detail, bool defaultOn, const QString& folder,
                       const CleanupEnvironment& env);

// The outcome of a removal that left `notRemoved` entries behind, stopped by `cancel` or not.
TaskOutcome removalOutcome(std::int64_t notRemoved, const CancelToken& cancel);
