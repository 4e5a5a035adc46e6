// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TrashFolders.h"

// Where the cleanup tasks look, relative to the home folder. This table is the only place that
// knows the platform's folders; another platform changes it and nothing else. The Apple tasks
// keep theirs in apple/ (appleLocations).
struct CleanupLocations {
    const char* caches;
    const char* logs;
    const char* trash;
    const char* npmCache; // the package tools' own folders, unless their variables move them
    const char* cargoHome;
    const char* gradleUserHome;
};

inline constexpr CleanupLocations cleanupLocations{
    .caches = ".cache",          // the XDG cache folder, unless XDG_CACHE_HOME moves it
    .logs = ".local/share/xorg", // the desktop session's own logs, not the whole state folder
    .trash = kHomeTrashInHome,   // the freedesktop Trash of the home, unless XDG_DATA_HOME moves it
    .npmCache = ".npm",
    .cargoHome = ".cargo",
    .gradleUserHome = ".gradle",
};
