// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppleEnvironment.h"
#include "CleanupEnvironment.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

enum class DownloadingStatus {
    current,       // a local copy exists and is the latest version
    downloaded,    // a local copy exists but a newer version is in the cloud
    notDownloaded, // only the cloud holds the content
};

// What the cloud drive tells about one item. A flag it does not report counts as false.
struct ItemState {
    bool isPackage = false; // a folder shown and handled as one document
    bool isRegularFile = false;
    std::optional<DownloadingStatus> downloadingStatus;
    bool isUploaded = false; // the content is stored in the cloud
    std::optional<QDateTime> accessDate;
    std::optional<QDateTime> modificationDate;
    std::optional<std::int64_t> allocatedSize; // bytes the local copy occupies
};

// Source of cloud-drive item states.
class ItemStates {
public:
    virtual ~ItemStates() = default;
    // The state of the item at `path`; absent when it cannot be read. Called from any thread.
    virtual std::optional<ItemState> state(const QString& path) const = 0;
};

// Drops local copies of cloud-drive items.
class Evictor {
public:
    virtual ~Evictor() = default;
    // Removes the local copy of the item at `path`, which stays in the cloud; false when that
    // cannot be done here. Called from background threads.
    virtual bool evict(const QString& path) = 0;
};

// An item whose local copy may go, and the bytes that frees.
struct ICloudCandidate {
    QUrl url;
    std::int64_t size = 0;
};

// The local cloud-drive folder.
QString iCloudRoot(const CleanupEnvironment& env);
const QString& iCloudRoot();

// Items below iCloudRoot that are stored in the cloud, downloaded in their latest version and not
// used for 30 days, in the order the walk meets them. Hidden entries (and all inside hidden
// folders) are left out, symlinks are never followed, and a package counts as one item with
// the size of its contents. Empty when the folder cannot be walked. Blocks; reads only.
std::vector<ICloudCandidate> iCloudCandidates(const CleanupEnvironment& env, const AppleEnvironment& apple);

// The age after which a local copy may go.
inline constexpr int iCloudAgeDays = 30;
