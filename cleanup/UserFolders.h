// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The account's own folders in the XDG sense (Desktop, Documents, Downloads, Music, Pictures,
// Videos, Public, Templates): each folder `configHome`/user-dirs.dirs names, and each default in
// `home` as well, since a folder renamed in that file may still hold the user's files. `configHome`
// is XDG_CONFIG_HOME as given; unless absolute, `home`/.config is used. Paths as written, not
// resolved; empty when `home` is not absolute.
QStringList userFolders(const QString& home, const QString& configHome);

// The folders named in the text of a user-dirs.dirs file (lines XDG_NAME_DIR="$HOME/path" or
// XDG_NAME_DIR="/path"), read as the desktop reads them (blanks around "=", a comment after the
// value), with $HOME replaced by `home`. Relative and malformed entries are skipped.
QStringList userFoldersFromText(const QByteArray& text, const QString& home);
