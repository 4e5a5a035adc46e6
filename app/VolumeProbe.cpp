// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "VolumeProbe.h"

#include "CleanupEnvironment.h"
#include "TrashFolders.h"
#include "TreeWalk.h"

#include <QFile>

#include <memory>

#include <unistd.h>

VolumeProbe volumeProbe(const QString& folder, const QString& homeTrash, TrashUsage::Walk walk) {
    if (!walk)
        walk = [](int folderFd) { return allocatedBytesBelow(folderFd); };
    // Shared because std::function copies its closure: copies of the probe then use one TrashUsage
    // and what it remembers.
    auto usage = std::make_shared<TrashUsage>(std::move(walk));
    return [folder, homeTrash, usage]() -> std::optional<Capacity> {
        std::optional<Capacity> capacity = diskSpace(QFile::encodeName(folder).constData());
        // Measured only once the capacity is known; a failed read returns empty without walking
        // the Trash.
        if (capacity)
            capacity->purgeable = usage->bytesIn(trashFoldersOnVolume(folder, homeTrash, ::getuid()));
        return capacity;
    };
}

// Both folders are looked up once, here; the probe keeps them for all its later calls.
VolumeProbe watchedVolumeProbe() {
    return volumeProbe(watchedFolder(), CleanupEnvironment::standard().trashFolder());
}
