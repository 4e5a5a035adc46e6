// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DiskSpace.h"
#include "TrashUsage.h"

#include <QString>

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

// The storage check's probe, in two parts of very different cost.
struct VolumeProbe {
    // The volume's free and total bytes: one statvfs, quick enough for the interface thread.
    // Absent when the volume cannot be read.
    std::function<std::optional<Capacity>()> capacity;
    // What the Trash on the volume holds, at most `usedBytes` (the volume's total less its free
    // bytes): listings and walks, seconds with a big Trash, so it is called on a worker, one call
    // at a time. Empty: the capacity's own purgeable figure is the one shown.
    std::function<std::int64_t(std::int64_t usedBytes)> trash;

    VolumeProbe() = default;
    // A probe of figures alone (the cleanup window's, a test's): no Trash is read.
    template <typename Figures>
    requires(!std::same_as<std::remove_cvref_t<Figures>, VolumeProbe> &&
             std::is_invocable_r_v<std::optional<Capacity>, Figures&>) VolumeProbe(Figures figures)
        : capacity(std::move(figures)) {}
};

// The probe of the file system that holds `folder` (read afresh at every call: a folder that
// cannot be read gives no figures, never another volume's), with as its purgeable space what the
// Trash holds there, which is what the desktops' housekeeping purges: `homeTrash` when it lies on
// that file system, and the file system's own Trash folders of this user, each only when this user
// owns it. Trashed folders are measured by `walk` (empty: the cleanup's walker) once each and
// remembered between calls.
VolumeProbe volumeProbe(const QString& folder, const QString& homeTrash, TrashUsage::Walk walk = {});

// The same for this account: the home folder and the home's Trash the cleanup empties.
VolumeProbe watchedVolumeProbe();
