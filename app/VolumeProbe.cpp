// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "VolumeProbe.h"

#include "CleanupEnvironment.h"
#include "TrashFolders.h"
#include "TreeWalk.h"

#include <QFile>

#include <memory>
#include <mutex>

#include <unistd.h>

// Builds a probe whose two functions keep their own copies of the paths. The capacity query holds
// no state, while the Trash figure goes through a reader that lives as long as any copy of that
// function.
VolumeProbe volumeProbe(const QString& folder, const QString& homeTrash, TrashUsage::Walk walk) {
    if (!walk)
        walk = [](int folderFd) { return allocatedBytesBelow(folderFd); };
    // One reader remembers the walks; calls that overlap (a monitor made anew while an old read
    // ends) take turns.
    struct Reader {
        explicit Reader(TrashUsage::Walk walk) : usage(std::move(walk), ::getuid()) {}
        std::mutex turn;
        TrashUsage usage;
    };
    // Shared because std::function needs a copyable callable and a mutex cannot be copied; copies
    // of the probe thus use one lock and one memory.
    auto reader = std::make_shared<Reader>(std::move(walk));
    VolumeProbe probe;
    probe.capacity = [folder]() -> std::optional<Capacity> {
        if (folder.isEmpty())
            return std::nullopt;
        return diskSpace(QFile::encodeName(folder).constData());
    };
    probe.trash = [folder, homeTrash, reader](std::int64_t usedBytes) -> std::int64_t {
        if (folder.isEmpty())
            return 0;
        const std::lock_guard lock(reader->turn);
        // The folder list is made anew on each call, under the lock; only what usage remembers
        // carries over.
        return reader->usage.bytesIn(trashFoldersOnVolume(folder, homeTrash, ::getuid()), usedBytes);
    };
    return probe;
}

VolumeProbe watchedVolumeProbe() {
    // Both paths are settled once, here: the probe keeps them for its lifetime.
    return volumeProbe(watchedFolder(), CleanupEnvironment::standard().trashFolder());
}
