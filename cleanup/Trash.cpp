// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Trash.h"

#include "FolderListing.h"
#include "Log.h"
#include "RunTool.h"
#include "TreeWalk.h"
#include "UniqueFd.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::array<const char*, 3> trashFolders = {"files", "info", "expunged"};

// The Trash folder itself; its path is resolved as usual, like every task's folder.
UniqueFd openTrash(const QString& trash) {
    return UniqueFd(openAtRetrying(AT_FDCWD, QFile::encodeName(trash).constData(), O_PATH | O_DIRECTORY));
}

// One of the Trash's own folders, only when it is a real folder and not a link to elsewhere.
UniqueFd openInside(int trashFd, const char* name) {
    if (trashFd < 0)
        return {};
    return UniqueFd(openAtRetrying(trashFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
}

// Whether the open folder `fd` has any entry; takes the descriptor.
bool hasEntries(UniqueFd fd) {
    bool any = false;
    forEachName(std::move(fd), [&any](int, const dirent&) {
        any = true;
        return false;
    });
    return any;
}

} // namespace

bool trashHoldsAnything(int trashFd) {
    for (const char* name : trashFolders) {
        if (hasEntries(openInside(trashFd, name)))
            return true;
    }
    return false;
}

bool trashHoldsAnything(const QString& trash) {
    return trashHoldsAnything(openTrash(trash).get());
}

RemovalCount removeTrashContents(int trashFd, const WalkBounds& bounds, const CancelToken& cancel) {
    RemovalCount count;
    if (trashFd < 0)
        return count;
    count.listed = true;
    for (const char* name : trashFolders) {
        const UniqueFd inside = openInside(trashFd, name);
        if (!inside)
            continue;
        // The folder already opened, not its path again, so that a link swapped in after the
        // check cannot lead the removal out of the Trash.
        const RemovalCount below = removeEverythingBelow(inside.get(), bounds, cancel);
        count.notRemoved += below.notRemoved;
        count.skipped += below.skipped;
    }
    // A link goes as a link; a folder of that name stays; another user's file stays.
    struct stat st {};
    if (bounds.owner && ::fstatat(trashFd, "directorysizes", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_uid != *bounds.owner) {
        ++count.notRemoved;
        ++count.skipped;
    } else if (::unlinkat(trashFd, "directorysizes", 0) != 0 && errno != ENOENT && errno != EISDIR) {
        qCWarning(lcCleanup) << "could not remove the Trash's directorysizes:" << std::strerror(errno);
        ++count.notRemoved;
    }
    return count;
}

std::int64_t removeTrashContents(int trashFd, const CancelToken& cancel) {
    return removeTrashContents(trashFd, WalkBounds{}, cancel).notRemoved;
}

std::int64_t removeTrashContents(const QString& trash) {
    return removeTrashContents(openTrash(trash).get());
}

RemovalCount emptyTrash(int trashFd, const QString& gio, std::chrono::milliseconds limit, const WalkBounds& bounds,
                        const CancelToken& cancel) {
    // This Trash goes by the bounded removal, which leaves mounts and other users' entries alone;
    // gio, which knows no such bounds, only once nothing is left here, for the Trash on the other
    // mounts.
    const RemovalCount count = removeTrashContents(trashFd, bounds, cancel);
    if (count.listed && count.notRemoved == 0 && !cancel.cancelled() && !trashHoldsAnything(trashFd))
        runTool(gio, {QStringLiteral("trash"), QStringLiteral("--empty")}, limit);
    return count;
}

std::int64_t emptyTrash(int trashFd, const QString& gio, std::chrono::milliseconds limit, const CancelToken& cancel) {
    return emptyTrash(trashFd, gio, limit, WalkBounds{}, cancel).notRemoved;
}

std::int64_t emptyTrash(const QString& trash, const QString& gio, std::chrono::milliseconds limit) {
    return emptyTrash(openTrash(trash).get(), gio, limit);
}
