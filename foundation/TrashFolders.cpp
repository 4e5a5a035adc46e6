// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrashFolders.h"

#include "DiskSpace.h"
#include "UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool absolute(const QString& path) {
    return path.startsWith(QLatin1Char('/'));
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Whether `name` inside the open folder `parent` is a folder itself, not a symlink to one, and
// belongs to `uid`: another user's Trash cannot be emptied by this one.
bool ownFolderAt(int parent, const char* name, uid_t uid) {
    struct stat st {};
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

} // namespace

QString homeTrashFolder(const QString& home, const QString& dataHome) {
    if (absolute(dataHome))
        return joined(dataHome, QStringLiteral("Trash"));
    if (absolute(home))
        return joined(home, QString::fromUtf8(kHomeTrashInHome));
    return {};
}

QStringList volumeTrashFolders(const QString& topdir, uid_t uid) {
    const UniqueFd top(openAtRetrying(AT_FDCWD, QFile::encodeName(topdir).constData(), O_PATH | O_DIRECTORY));
    if (!top)
        return {};
    const std::string own = std::to_string(uid);
    QStringList folders;
    // The shared .Trash is checked on the folder opened, so that a link swapped in after the check
    // is not the one looked into.
    const UniqueFd shared(openAtRetrying(top.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW));
    struct stat st {};
    if (shared && ::fstat(shared.get(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ownFolderAt(shared.get(), own.c_str(), uid))
        folders << joined(topdir, QStringLiteral(".Trash/") + QString::fromStdString(own));
    const std::string personal = ".Trash-" + own;
    if (ownFolderAt(top.get(), personal.c_str(), uid))
        folders << joined(topdir, QString::fromStdString(personal));
    return folders;
}

QStringList trashFoldersOnVolume(const QString& volumePath, const QString& homeTrash, uid_t uid) {
    struct stat volume {};
    if (::stat(QFile::encodeName(volumePath).constData(), &volume) != 0)
        return {};
    QStringList folders;
    std::vector<ino_t> taken;
    // The home's Trash may be reached through a link (a data folder moved to another disk): where
    // its contents lie is what counts. One folder reached by two names counts once.
    const auto take = [&](const QString& folder) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
            st.st_dev != volume.st_dev || std::find(taken.begin(), taken.end(), st.st_ino) != taken.end())
            return;
        taken.push_back(st.st_ino);
        folders << folder;
    };
    if (!homeTrash.isEmpty())
        take(homeTrash);
    const QString top = mountPointOf(QFile::encodeName(volumePath).constData());
    if (!top.isEmpty()) {
        for (const QString& folder : volumeTrashFolders(top, uid))
            take(folder);
    }
    return folders;
}
