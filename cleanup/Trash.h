// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"
#include "TreeWalk.h"

#include <QString>

#include <chrono>
#include <cstdint>

// Empties the freedesktop Trash folder `trash` for good: removes the contents of files/, info/
// and expunged/ and the directorysizes cache itself, never following a symlink and without /proc.
// Once nothing is left in it, asks `gio` (an absolute path) to empty the Trash on the other mounts
// too, as a file manager does, and kills it beyond `limit`; gio is never asked while anything the
// removal left alone (a mount, another user's entry) is still in this Trash. Blocks; runs on the
// calling thread. Returns how many entries could not be removed.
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
