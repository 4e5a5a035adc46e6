// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DiskSpace.h"
#include "TrashUsage.h"

#include <QString>

#include <functional>
#include <optional>

using VolumeProbe = std::function<std::optional<Capacity>()>;

// The storage check's probe: the capacity of the file system that holds `folder`, with as its
// purgeable space what the Trash holds there, which is what the desktops' housekeeping purges:
// `homeTrash` when it lies on that file system, and the file system's own Trash folders of this
// user. Trashed folders are measured by `walk` (empty: the cleanup's walker) once each and
// remembered between calls.
VolumeProbe volumeProbe(const QString& folder, const QString& homeTrash, TrashUsage::Walk walk = {});

// The same for this account: the watched folder and the home's Trash the cleanup empties.
VolumeProbe watchedVolumeProbe();
