// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProtectedFolders.h"

#include "CleanupEnvironment.h"
#include "Log.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kMostLevels = 4096; // deeper than any path the kernel resolves

using Id = std::pair<dev_t, ino_t>;

std::optional<Id> identity(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return Id{st.st_dev, st.st_ino};
}

UniqueFd openPath(int parent, const char* name) {
    return UniqueFd(openAtRetrying(parent, name, O_PATH | O_DIRECTORY));
}

bool holds(const std::vector<Id>& ids, const Id& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The open folder `fd` and every folder above it, up through ".." until ".." is the folder
// itself: the root. Absent when the way up cannot be followed.
std::optional<std::vector<Id>> lineageOf(UniqueFd fd) {
    std::vector<Id> ids;
    for (int level = 0; level < kMostLevels; ++level) {
        const auto id = identity(fd.get());
        if (!id)
            return std::nullopt;
        if (!ids.empty() && ids.back() == *id)
            return ids;
        ids.push_back(*id);
        fd = openPath(fd.get(), "..");
        if (!fd)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<ProtectedFolders> ProtectedFolders::of(const QString& home, const QStringList& userFolders) {
    if (!home.startsWith(QLatin1Char('/')))
        return std::nullopt;
    auto homeLineage = lineageOf(openPath(AT_FDCWD, QFile::encodeName(home).constData()));
    if (!homeLineage)
        return std::nullopt;
    ProtectedFolders folders;
    folders.lineage_ = std::move(*homeLineage);
    const std::vector<Id> aboveAndHome = folders.lineage_;
    for (const QString& userFolder : userFolders) {
        if (!userFolder.startsWith(QLatin1Char('/')))
            continue;
        UniqueFd fd = openPath(AT_FDCWD, QFile::encodeName(userFolder).constData());
        if (!fd)
            continue; // a folder that is not there holds nothing of the user's
        const auto id = identity(fd.get());
        if (!id)
            continue;
        // A user folder set to the home itself (how a disabled one is written) must not make
        // every folder in the home one of the user's.
        if (!holds(aboveAndHome, *id) && !holds(folders.userFolders_, *id))
            folders.userFolders_.push_back(*id);
        // What can be followed up is protected even when the way up stops somewhere.
        std::vector<Id> up;
        for (int level = 0; fd && level < kMostLevels; ++level) {
            const auto at = identity(fd.get());
            if (!at || (!up.empty() && up.back() == *at))
                break;
            up.push_back(*at);
            fd = openPath(fd.get(), "..");
        }
        for (const Id& above : up) {
            if (!holds(folders.lineage_, above))
                folders.lineage_.push_back(above);
        }
    }
    return folders;
}

std::optional<ProtectedFolders> ProtectedFolders::of(const CleanupEnvironment& env) {
    return of(env.home, env.userFolders());
}

bool ProtectedFolders::refuses(int fd) const {
    // Device and inode only: a bind mount of a protected folder is the same tree.
    const auto id = identity(fd);
    if (!id || holds(lineage_, *id))
        return true;
    if (userFolders_.empty())
        return false;
    const auto up = lineageOf(openPath(fd, "."));
    if (!up)
        return true; // where it sits cannot be told
    return std::any_of(up->begin(), up->end(), [this](const Id& above) { return holds(userFolders_, above); });
}

UniqueFd openTaskFolder(const QString& folder, const ProtectedFolders& protectedFolders) {
    if (folder.isEmpty())
        return {};
    UniqueFd fd = openPath(AT_FDCWD, QFile::encodeName(folder).constData());
    if (!fd)
        return {};
    if (protectedFolders.refuses(fd.get())) {
        qCWarning(lcCleanup) << "not emptied: it is or holds the user's own folders:" << folder;
        return {};
    }
    return fd;
}
