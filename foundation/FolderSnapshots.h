// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// The sizes of the home's larger folders at one moment, as the snapshot file keeps them:
//
//   # Halvory folder sizes
//   @ <time> <free_bytes> <total_bytes> <unreadable_folders>
//   <bytes> ~
//   <bytes> ~/Downloads
//
// A line "@ ..." starts a snapshot (Unix seconds, the volume's free and total bytes then, and how
// many folders could not be read); each line after it is one folder: its bytes, a space, and its
// path with "~" for the home. In paths a backslash is written "\\", a newline "\n" and a carriage
// return "\r". Lines starting with "#" and lines that do not parse are skipped.

struct FolderSize {
    QByteArray path; // relative to the home, "/" between names; empty for the home itself
    std::int64_t bytes = 0;

    friend bool operator==(const FolderSize&, const FolderSize&) = default;
};

struct FolderSnapshot {
    std::int64_t time = 0;
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t unreadable = 0;
    std::vector<FolderSize> folders; // the home first, each folder after its parent

    friend bool operator==(const FolderSnapshot&, const FolderSnapshot&) = default;
};

// $XDG_STATE_HOME/halvory/folders.txt, beside the history; empty without a home folder.
QString folderSnapshotsPath();

// Smallest size a folder needs to be kept: 100 MB, or 0.1 % of the volume where that is less.
std::int64_t keptFolderThreshold(std::int64_t totalBytes);

// The snapshots of a file's text, oldest first; snapshots of the same time keep their order.
std::vector<FolderSnapshot> parseFolderSnapshots(QByteArrayView text);
// The whole file's text for `snapshots`.
QByteArray folderSnapshotsText(std::span<const FolderSnapshot> snapshots);

// What is kept of `snapshots` (oldest first): the newest three, and the newest of each day
// (counted from the epoch) for the 14 days up to the newest; oldest first again.
std::vector<FolderSnapshot> keptSnapshots(std::span<const FolderSnapshot> snapshots);

// Reads the file at `path` (at most 16 MiB) into `snapshots`, writing nothing. A missing file is
// no snapshot at all. Returns 0 or the errno.
int readFolderSnapshots(const QString& path, std::vector<FolderSnapshot>* snapshots);

// The lock file beside the snapshot file: whoever adds to the file holds an flock(2) on it
// (FileLock.h) from reading the file to replacing it, as for the history.
QString folderSnapshotsLockPath(const QString& path);

// Adds `snapshot` to the file at `path` and drops what keptSnapshots() does not keep, under the
// lock of folderSnapshotsLockPath() (waiting up to 2 s for another holder: EWOULDBLOCK after that).
// The file is replaced whole or left as it was (replaceFileWhole); its folder is made when
// missing. On success `kept` (when given) holds what the file now holds. Returns 0 or the errno
// (or refusal).
int storeFolderSnapshot(const QString& path, const FolderSnapshot& snapshot,
                        std::vector<FolderSnapshot>* kept = nullptr);
