// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"
#include "TreeWalk.h"

#include <QString>

#include <chrono>
#include <cstdint>

// Empties the freedesktop Trash folder `trash` for good. First asks `gio` (an absolute path) to
// empty the Trash on every mount, as a file manager does; when gio is missing, fails, runs beyond
// `limit` (it is killed then), or leaves anything behind in this Trash (it quietly does nothing
// without the desktop's virtual file system), removes the contents of files/, info/ and
// expunged/ and the directorysizes cache itself, never following a symlink and without /proc.
// Blocks; runs on the calling thread. Returns how many entries could not be removed.
std::int64_t emptyTrash(const QString& trash, const QString& gio, std::chrono::milliseconds limit);
// The same for a Trash folder already open as `trashFd` (O_PATH will do) and checked by the
// caller: its path is not resolved again. The descriptor stays open.
std::int64_t emptyTrash(int trashFd, const QString& gio, std::chrono::milliseconds limit,
                        const CancelToken& cancel = {});

// The same within `bounds` (TreeWalk.h): the direct removal takes only the user's entries.
RemovalCount emptyTrash(int trashFd, const QString& gio, std::chrono::milliseconds limit, const WalkBounds& bounds,
                        const CancelToken& cancel = {});

// The direct removal on its own; returns how many entries could not be removed.
std::int64_t removeTrashContents(const QString& trash);
std::int64_t removeTrashContents(int trashFd, const CancelToken& cancel = {});
RemovalCount removeTrashContents(int trashFd, const WalkBounds& bounds, const CancelToken& cancel = {});

// Whether files/, info/ or expunged/ of `trash` hold any entry.
bool trashHoldsAnything(const QString& trash);
bool trashHoldsAnything(int trashFd);
