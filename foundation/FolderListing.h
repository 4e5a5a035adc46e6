// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <functional>

#include <dirent.h>

// Calls `each(folderFd, entry)` for every entry of the open folder `folder` but "." and "..",
// in the order the file system gives, until `each` returns false. Takes the descriptor (opened
// for reading). False when the folder cannot be listed.
bool forEachName(UniqueFd folder, const std::function<bool(int folderFd, const dirent& entry)>& each);
