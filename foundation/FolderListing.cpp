// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderListing.h"

bool forEachName(UniqueFd folder, const std::function<bool(int folderFd, const dirent& entry)>& each) {
    if (!folder)
        return false;
    DIR* dir = ::fdopendir(folder.get());
    if (!dir)
        return false;
    // The listing owns the descriptor from here on.
    folder.release();
    const int fd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        if (!each(fd, *d))
            break;
    }
    ::closedir(dir);
    return true;
}
