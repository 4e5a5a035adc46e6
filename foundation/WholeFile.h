// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Files of the user's that are replaced whole or left as they were. Each call returns 0, the
// errno of the step that failed, or one of the refusals below; systemReason() turns any of them
// into words for the user.

// Why replaceFileWhole() left a file alone that it could have written: it is not the user's.
// Negative, so that no errno is ever taken for one.
enum WholeFileRefusal : int {
    kRefusedFileOfAnotherUser = -1,        // the file itself belongs to someone else
    kRefusedNotARegularFile = -2,          // a pipe, a device or the like stands in the file's place
    kRefusedLinkToAnotherUsersFile = -3,   // the symlink leads to someone else's file
    kRefusedLinkToAnotherUsersFolder = -4, // ... into a folder of someone else's
    kRefusedLinkToSharedFolder = -5,       // ... into a folder that others may write to
    kRefusedLinkOutOfHome = -6,            // run as root: the symlink leads out of the home folder
    kRefusedLinkToNoRegularFile = -7,      // the symlink leads to a pipe, a device or the like
    kRefusedFolderOfAnotherUser = -8,      // the folder (reached through a link, say) is someone else's
};

// Reads the regular file at `path`, at most `limit` bytes (negative: all of it). ENOENT when it
// is absent, EISDIR when it is a folder, EINVAL for any other kind of file (a pipe would block).
int readWholeFile(const QString& path, QByteArray* contents, qint64 limit = -1);

// Replaces the file at `path` by `contents`: a new file in the same folder, every write, the
// flush to disk and the close checked, then renamed over the old one and the folder flushed.
// Until the rename the old file is untouched; on any failure before it the new file is removed,
// so the old one stays byte for byte as it was. The new file keeps the old one's permission bits;
// a file made afresh gets `modeOfNewFile` less the umask. Should the folder's flush fail after the
// rename, the new text is in place and the error is still returned, as it may not survive a crash.
//
// Only the user's own files are replaced, and only in the user's own folders (openOwnFolder): a
// folder linked into another user's is not written into, not even to make a new file. A file in the way must be a
// regular file of this user. A symlink (dotfile managers make them) is followed when its target is a regular file of
// this user in a folder of this user's that nobody else may write to, and for root inside the home folder; its target
// is then replaced and the link stays. A link that leads nowhere yet is replaced by the new file. Anything else is
// refused with a WholeFileRefusal and left as it was.
//
// Temporaries of an earlier save of the same file that never finished (the process was killed)
// are removed first: regular files of this user named as this function names them.
int replaceFileWhole(const QString& path, const QByteArray& contents, mode_t modeOfNewFile = 0644);

// Opens the folder at `path`, links on the way followed, when it belongs to this user: the only
// kind of folder a file of the user's is written into, as whoever owns a folder controls what its
// names lead to. Invalid otherwise, with *error the errno (a folder we may not write to says so
// first) or kRefusedFolderOfAnotherUser.
UniqueFd openOwnFolder(const QByteArray& path, int* error);

// Makes `folder` and every missing parent with mode 0700, as the XDG base directory rules ask.
int makeFolders(const QString& folder);

// The system's text for an errno `error` ("No space left on device"), in the user's language
// where the C library has it; for a WholeFileRefusal, the program's own text in the user's language.
QString systemReason(int error);
