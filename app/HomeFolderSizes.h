// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"
#include "FolderSnapshots.h"

#include <QString>

#include <functional>
#include <optional>

// Takes a snapshot of `home` at `now` (Unix seconds): the free and total space of its volume,
// and every folder down to 4 levels below it that holds keptFolderThreshold() or more, walked by
// folderSizesBelow (one file system, no link followed, nothing written). Absent when the home
// cannot be read or the walk was cancelled. Blocks: for a worker thread or the command line.
std::optional<FolderSnapshot> measureHomeFolders(const QString& home, std::int64_t now, const CancelToken& cancel = {});

// What takes a snapshot; tests hand in their own.
using FolderMeasure = std::function<std::optional<FolderSnapshot>(std::int64_t now, const CancelToken& cancel)>;

// measureHomeFolders for the user's home folder.
FolderMeasure homeFolderMeasure();
