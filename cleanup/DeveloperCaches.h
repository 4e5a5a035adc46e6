// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupEnvironment.h"
#include "CleanupTask.h"

#include <QStringList>

#include <optional>

// The download caches of the package tools that exist on this account, in this order: npm's
// `_cacache`; Cargo's `registry/cache`, `registry/src` and `git/checkouts`; Gradle's `caches`.
// Each tool's own folder is the one its variable in `env` names when that is an absolute path,
// else its folder in the home. A tool folder that ProtectedFolders refuses (another user's, the
// home, a user folder, one holding either, a settings or data folder or one holding one) is refused
// with all its caches, and so is a cache folder that turns out to be one of those (a cache folder
// may lie inside the data folder, as with CARGO_HOME=$XDG_DATA_HOME/cargo). Only opens folders, so it may run on the
// main thread.
QStringList developerCacheFolders(const CleanupEnvironment& env);

// "Entwickler-Caches": measures and empties those folders, keeping each folder itself; absent
// when none of them exists. Each call checks again, through the descriptor it walks, that a
// folder is none of the protected folders.
std::optional<CleanupTask> developerCachesTask(const CleanupEnvironment& env);
