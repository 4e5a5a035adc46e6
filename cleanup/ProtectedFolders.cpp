// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProtectedFolders.h"

#include "CleanupEnvironment.h"
#include "Log.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMostSteps = 4 * 4096; // more folders above than any path the kernel resolves

using Id = std::pair<dev_t, ino_t>;

UniqueFd openPath(int parent, const char* name) {
    return UniqueFd(openAtRetrying(parent, name, O_PATH | O_DIRECTORY));
}

bool holds(const std::vector<Id>& ids, const Id& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool holdsAny(const std::vector<Id>& ids, const std::vector<Id>& some) {
    return std::any_of(some.begin(), some.end(), [&ids](const Id& id) { return holds(ids, id); });
}

void addNew(std::vector<Id>& ids, const std::vector<Id>& more) {
    for (const Id& id : more) {
        if (!holds(ids, id))
            ids.push_back(id);
    }
}

// Every folder an open folder lies in: itself, each folder above it through "..", and where a
// folder on the way is a bind mount, also the folders above its source. `complete` is false when
// a way up could not be followed; `sourceUnseen` when the folder itself is a bind mount whose
// source is nowhere to be seen.
struct Places {
    std::vector<Id> ids;
    bool complete = true;
    bool sourceUnseen = false;
};

Places placesOf(UniqueFd start, const MountTable& mounts) {
    Places places;
    std::vector<UniqueFd> ways; // the next folder of each way up still to follow
    ways.push_back(std::move(start));
    bool atStart = true;
    int steps = 0;
    while (!ways.empty()) {
        UniqueFd fd = std::move(ways.back());
        ways.pop_back();
        while (fd) {
            if (++steps > kMostSteps) {
                places.complete = false;
                return places;
            }
            const auto id = identityOf(fd.get());
            if (!id) {
                places.complete = false;
                break;
            }
            if (holds(places.ids, id->id()))
                break; // the root, or a way met before
            places.ids.push_back(id->id());
            bool bind = false;
            if (UniqueFd source = mounts.bindSourceOf(fd.get(), &bind)) {
                // The source is this same folder; what lies above it is new.
                ways.push_back(openPath(source.get(), ".."));
                if (!ways.back()) {
                    places.complete = false;
                    ways.pop_back();
                }
            } else if (bind && atStart) {
                places.sourceUnseen = true;
            }
            atStart = false;
            fd = openPath(fd.get(), "..");
            if (!fd)
                places.complete = false;
        }
    }
    return places;
}

std::optional<Places> placesOfPath(const QString& path, const MountTable& mounts) {
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    UniqueFd fd = openPath(AT_FDCWD, QFile::encodeName(path).constData());
    if (!fd)
        return std::nullopt;
    return placesOf(std::move(fd), mounts);
}

} // namespace

std::optional<ProtectedFolders> ProtectedFolders::of(const QString& home, const QStringList& userFolders,
                                                     const QStringList& settingsFolders) {
    ProtectedFolders folders;
    folders.user_ = ::geteuid();
    folders.mounts_ = MountTable::read();
    const auto homePlaces = placesOfPath(home, folders.mounts_);
    if (!homePlaces || !homePlaces->complete || homePlaces->ids.empty())
        return std::nullopt;
    folders.home_ = homePlaces->ids.front();
    folders.homeIsRoot_ = homePlaces->ids.size() == 1;
    folders.lineage_ = homePlaces->ids;
    const std::vector<Id> aboveAndHome = folders.lineage_;
    for (const QString& userFolder : userFolders) {
        // A folder that is not there holds nothing of the user's. What can be followed up is
        // protected even when the way up stops somewhere.
        const auto places = placesOfPath(userFolder, folders.mounts_);
        if (!places || places->ids.empty())
            continue;
        const Id id = places->ids.front();
        // A user folder set to the home itself (how a disabled one is written) must not make
        // every folder in the home one of the user's.
        if (!holds(aboveAndHome, id) && !holds(folders.userFolders_, id))
            folders.userFolders_.push_back(id);
        addNew(folders.lineage_, places->ids);
    }
    for (const QString& settingsFolder : settingsFolders) {
        const auto places = placesOfPath(settingsFolder, folders.mounts_);
        if (!places || places->ids.empty())
            continue;
        addNew(folders.settings_, {places->ids.front()});
        addNew(folders.settingsLineage_, places->ids);
    }
    return folders;
}

std::optional<ProtectedFolders> ProtectedFolders::of(const CleanupEnvironment& env) {
    return of(env.home, env.userFolders(), env.settingsFolders());
}

bool ProtectedFolders::refuses(int fd, FolderUse use) const {
    const auto self = identityOf(fd);
    if (!self)
        return true;
    if (self->uid != user_) {
        qCWarning(lcCleanup) << "not emptied: the folder belongs to another user";
        return true;
    }
    // Device and inode only: a bind mount of a protected folder is the same tree.
    const Id id = self->id();
    if (holds(lineage_, id))
        return true;
    const Places places = placesOf(openPath(fd, "."), mounts_);
    if (!places.complete || places.sourceUnseen)
        return true; // where it sits cannot be told
    if (holdsAny(userFolders_, places.ids))
        return true;
    if (user_ == 0 && (homeIsRoot_ || !holds(places.ids, home_))) {
        qCWarning(lcCleanup) << "not emptied: as root, only folders inside the home are";
        return true;
    }
    if (use != FolderUse::named && holds(settingsLineage_, id))
        return true;
    if (use == FolderUse::cache && holdsAny(settings_, places.ids))
        return true;
    return false;
}

WalkBounds ProtectedFolders::walkBounds() const {
    WalkBounds bounds;
    bounds.owner = user_;
    bounds.barriers = lineage_;
    addNew(bounds.barriers, userFolders_);
    addNew(bounds.barriers, settings_);
    return bounds;
}

UniqueFd openTaskFolder(const QString& folder, const ProtectedFolders& protectedFolders, FolderUse use, bool* refused) {
    if (refused)
        *refused = false;
    if (folder.isEmpty())
        return {};
    UniqueFd fd = openPath(AT_FDCWD, QFile::encodeName(folder).constData());
    if (!fd) {
        if (refused)
            *refused = errno != ENOENT;
        return {};
    }
    if (protectedFolders.refuses(fd.get(), use)) {
        qCWarning(lcCleanup) << "not emptied: it is not the user's cache to empty:" << folder;
        if (refused)
            *refused = true;
        return {};
    }
    return fd;
}
