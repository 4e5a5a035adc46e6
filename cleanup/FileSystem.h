// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What the cleanup code asks the file system about single paths; any thread may call these.

// True when anything at all is at `path`: a file, a folder, a device, or a symlink even when it
// dangles (the link itself is looked at, never its target).
bool pathExists(const QString& path);

// Bytes allocated on disk by everything below `folder` (st_blocks x 512, symlinks not followed,
// hidden entries included, folders themselves count 0, unreadable subfolders count 0, other
// mounts inside not entered). Absent when `folder` itself cannot be listed.
std::optional<std::int64_t> folderSize(const QString& folder);
