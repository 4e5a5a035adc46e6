// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DiskSpace.h"

#include "Home.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Which mount `path` belongs to: the kernel's mount id where it tells it (a bind mount or a
// sub-volume is told apart by it), else the device.
struct MountId {
    std::uint64_t id = 0;
    bool isMountId = false;
};

std::optional<MountId> mountIdOf(const std::string& path) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    if (sx.stx_mask & STATX_MNT_ID)
        return MountId{sx.stx_mnt_id, true};
    return MountId{(std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor, false};
}

} // namespace

QString mountPointOf(const char* path) {
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return {};
    // Up the resolved path as long as the parent is still on the same mount.
    std::string at = resolved;
    const auto own = mountIdOf(at);
    if (!own)
        return {};
    while (at != "/") {
        const std::size_t slash = at.find_last_of('/');
        const std::string parent = slash == 0 ? std::string("/") : at.substr(0, slash);
        const auto above = mountIdOf(parent);
        if (!above || above->isMountId != own->isMountId || above->id != own->id)
            break;
        at = parent;
    }
    return QFile::decodeName(at.c_str());
}

std::optional<Capacity> diskSpace(const char* path) {
    struct statvfs info {};
    if (statvfs(path, &info) != 0)
        return std::nullopt;
    const auto unit = static_cast<std::int64_t>(info.f_frsize);
    Capacity capacity;
    capacity.free = static_cast<std::int64_t>(info.f_bavail) * unit;
    capacity.total = static_cast<std::int64_t>(info.f_blocks) * unit;
    // A Linux volume reports no space it could purge by itself; the Trash on it is counted by
    // whoever knows where it lies (TrashUsage.h).
    return capacity;
}

QString watchedFolder() {
    return homeFolder();
}

std::optional<Capacity> diskSpace() {
    const QString folder = watchedFolder();
    if (folder.isEmpty())
        return std::nullopt;
    return diskSpace(QFile::encodeName(folder).constData());
}

QString watchedVolume() {
    const QString folder = watchedFolder();
    return folder.isEmpty() ? QString() : mountPointOf(QFile::encodeName(folder).constData());
}
