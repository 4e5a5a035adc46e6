// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WalkCore.h"

namespace walkcore {

int reopen(int folderFd) {
    return openFolderAt(folderFd, ".");
}

int reopenParent(int child, const FolderIdentity& expected) {
    const int fd = openFolderAt(child, "..");
    if (fd < 0)
        return -1;
    const auto got = identityOf(fd);
    // The ".." of a folder that was moved during the walk leads to its new parent, so the identity
    // is compared before the descriptor is handed out.
    if (!got || !sameFolder(*got, expected)) {
        close(fd);
        return -1;
    }
    return fd;
}

Subfolder openSubfolder(int parent, const char* name, const FolderIdentity& root, int& fd, FolderIdentity& id) {
    const int opened = openFolderAt(parent, name);
    if (opened < 0)
        return Subfolder::Unopenable;
    const auto got = identityOf(opened);
    // An unreadable identity counts as another mount; `fd` and `id` then keep what the caller put
    // there.
    if (!got || !sameMount(*got, root)) {
        close(opened);
        return Subfolder::Elsewhere;
    }
    fd = opened;
    id = *got;
    return Subfolder::Open;
}

UniqueFd openTop(const char* folder) {
    return UniqueFd(openAtRetrying(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY));
}

int walkerThreads() {
    // hardware_concurrency() may return 0 when the number is unknown, which gives one walker, as a
    // single core does.
    static const int threads = std::thread::hardware_concurrency() > 1 ? 2 : 1;
    return threads;
}

} // namespace walkcore
