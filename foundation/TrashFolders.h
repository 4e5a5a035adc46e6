// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Where the home's freedesktop Trash lies in the home folder unless XDG_DATA_HOME moves it.
inline constexpr const char* kHomeTrashInHome = ".local/share/Trash";

// The Trash of the home: `dataHome`/Trash when `dataHome` (XDG_DATA_HOME) is an absolute path,
// else kHomeTrashInHome in `home`; empty when neither is absolute.
QString homeTrashFolder(const QString& home, const QString& dataHome);

// The Trash folders of user `uid` at the top of the volume mounted at `topdir` that exist and may
// be used: $topdir/.Trash/$uid when $topdir/.Trash is a folder (not a symlink) with the sticky
// bit set and $uid in it is a folder (not a symlink) that `uid` owns, and $topdir/.Trash-$uid when
// it is a folder (not a symlink) that `uid` owns.
QStringList volumeTrashFolders(const QString& topdir, uid_t uid);

// The Trash folders whose contents lie on the file system of `volumePath` (the same device):
// `homeTrash` when it does and `uid` owns it, and the volume's own Trash folders of `uid` at the
// top of that file system's mount. Each folder once.
QStringList trashFoldersOnVolume(const QString& volumePath, const QString& homeTrash, uid_t uid);
