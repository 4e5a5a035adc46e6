// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TreeWalk.h"

#include <QFile>
#include <QString>

#include <cstdint>

// Removes every entry inside `folder` and keeps the folder, through the walker the cleanup tasks
// use (never follows a symlink, never leaves the folder, never crosses into another mount);
// failures are skipped and counted in the result. For tests and benchmarks, which name folders
// by path.
inline std::int64_t removeContents(const QString& folder) {
    if (folder.isEmpty())
        return 0;
    return removeEverythingBelow(QFile::encodeName(folder).constData());
}
