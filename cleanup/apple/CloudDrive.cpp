// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CloudDrive.h"

#include "Clock.h"
#include "FileSystem.h"
#include "UniqueFd.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { folder, file, other };

struct Entry {
    QByteArray name;
    Kind kind = Kind::other;
    dev_t device = 0; // folders only: what the folder must still be when it is opened
    ino_t inode = 0;
};

struct Folder {
    QByteArray path;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

Kind kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return Kind::folder;
    if (S_ISREG(mode))
        return Kind::file;
    return Kind::other;
}

// The visible entries of the folder at `path`, sorted by name so that the walk is repeatable.
// Absent when the folder cannot be opened without following a symlink, or when it is no longer
// the folder `expected` names (swapped since its parent was read).
std::optional<std::vector<Entry>> visibleEntries(const QByteArray& path, const Entry* expected) {
    UniqueFd fd(openAtRetrying(AT_FDCWD, path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!fd)
        return std::nullopt;
    if (expected) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || st.st_dev != expected->device || st.st_ino != expected->inode)
            return std::nullopt;
    }
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return std::nullopt;
    fd.release(); // the listing owns it now
    std::vector<Entry> entries;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        Entry entry;
        entry.name = QByteArray(d->d_name);
        if (d->d_type == DT_REG) {
            entry.kind = Kind::file;
        } else if (d->d_type == DT_DIR || d->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entry.kind = kindOf(st.st_mode);
            entry.device = st.st_dev;
            entry.inode = st.st_ino;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// Whether an item with `state` is a candidate at `cutoff`; the checks run cheapest first.
bool isCandidate(const ItemState& state, bool package, const QDateTime& cutoff) {
    if (!package && !state.isRegularFile)
        return false;
    if (state.downloadingStatus != DownloadingStatus::current)
        return false;
    if (!state.isUploaded)
        return false;
    QDateTime lastUse = distantPast();
    if (state.accessDate)
        lastUse = std::max(lastUse, *state.accessDate);
    if (state.modificationDate)
        lastUse = std::max(lastUse, *state.modificationDate);
    return lastUse < cutoff;
}

} // namespace

QString iCloudRoot(const CleanupEnvironment& env) {
    return env.path(QString::fromUtf8(appleLocations.iCloudDrive));
}

const QString& iCloudRoot() {
    static const QString folder = iCloudRoot(CleanupEnvironment::standard());
    return folder;
}

std::vector<ICloudCandidate> iCloudCandidates(const CleanupEnvironment& env, const AppleEnvironment& apple) {
    if (!apple.itemStates)
        return {}; // no cloud drive reports on its items here
    const QByteArray root = QFile::encodeName(iCloudRoot(env));
    auto rootEntries = visibleEntries(root, nullptr);
    if (!rootEntries)
        return {};
    const QDateTime cutoff = env.clock->now().addSecs(-qint64(iCloudAgeDays) * 86'400);

    std::vector<ICloudCandidate> found;
    // Depth first, each item before its contents; one open folder at a time, whatever the depth.
    std::vector<Folder> stack;
    stack.push_back(Folder{root, std::move(*rootEntries), 0});
    while (!stack.empty()) {
        Folder& folder = stack.back();
        if (folder.next == folder.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = folder.entries[folder.next++];
        if (entry.kind == Kind::other)
            continue; // symlinks, devices, pipes: never items, never followed
        const QByteArray path = folder.path + '/' + entry.name;
        const QString name = QFile::decodeName(path);

        const std::optional<ItemState> state = apple.itemStates->state(name);
        const bool package = state && state->isPackage;
        if (state && isCandidate(*state, package, cutoff)) {
            const auto size = package ? folderSize(name) : state->allocatedSize;
            found.push_back(ICloudCandidate{QUrl::fromLocalFile(name), size.value_or(0)});
        }
        if (entry.kind == Kind::folder && !package) {
            if (auto entries = visibleEntries(path, &entry))
                stack.push_back(Folder{path, std::move(*entries), 0}); // `folder` and `entry` dangle from here
        }
    }
    return found;
}
