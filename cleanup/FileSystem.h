#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The user's home folder ($HOME, else the password database), taken once.
const QString& home();

// Bytes allocated on disk by everything below `folder` (st_blocks x 512, symlinks not followed,
// hidden entries included, folders themselves count 0, unreadable subfolders count 0).
// Absent when `folder` itself cannot be listed.
std::optional<std::int64_t> folderSize(const QString& folder);

// Removes every entry inside `folder` and keeps the folder. Never follows a symlink, never leaves
// the folder, never crosses into another file system; failures are skipped.
void removeContents(const QString& folder);
