#include "Trash.h"

#include "RunTool.h"
#include "TreeWalk.h"
#include "UniqueFd.h"

#include <QFile>

#include <array>

#include <dirent.h>
#include <fcntl.h>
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
    if (!fd)
        return false;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return false;
    fd.release();
    bool any = false;
    while (const dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        any = true;
        break;
    }
    ::closedir(dir);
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

void removeTrashContents(int trashFd) {
    if (trashFd < 0)
        return;
    for (const char* name : trashFolders) {
        const UniqueFd inside = openInside(trashFd, name);
        if (!inside)
            continue;
        // The folder already opened, not its path again, so that a link swapped in after the
        // check cannot lead the removal out of the Trash.
        removeEverythingBelow(inside.get());
    }
    ::unlinkat(trashFd, "directorysizes", 0); // a link goes as a link; a folder of that name stays
}

void removeTrashContents(const QString& trash) {
    removeTrashContents(openTrash(trash).get());
}

void emptyTrash(int trashFd, const QString& gio, std::chrono::milliseconds limit) {
    const auto emptied = runTool(gio, {QStringLiteral("trash"), QStringLiteral("--empty")}, limit);
    if (!emptied || trashHoldsAnything(trashFd))
        removeTrashContents(trashFd);
}

void emptyTrash(const QString& trash, const QString& gio, std::chrono::milliseconds limit) {
    emptyTrash(openTrash(trash).get(), gio, limit);
}
