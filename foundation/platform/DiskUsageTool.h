// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's disk-usage tools, most common first.
QStringList diskUsageToolNames();

// The absolute path of the first installed disk-usage tool found on `searchPaths` (empty: PATH).
std::optional<QString> findDiskUsageTool(const QStringList& searchPaths = {});

// Starts the program at `path` as a detached process with no arguments in the home folder, its
// output going to the null device. False when it cannot be started.
bool startDiskUsageTool(const QString& path);
