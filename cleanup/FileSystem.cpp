// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileSystem.h"

#include "TreeWalk.h"

#include <QFile>

#include <sys/stat.h>

// Answers questions about single paths, turning away an empty one before encoding it for lstat or
// the tree walk.
bool pathExists(const QString& path) {
    struct stat st {};
    // Any lstat failure gives false, even when a parent folder merely denies search permission.
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<std::int64_t> folderSize(const QString& folder) {
    if (folder.isEmpty())
        return std::nullopt;
    return allocatedBytesBelow(QFile::encodeName(folder).constData());
}
