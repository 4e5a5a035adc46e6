// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupEnvironment.h"
#include "CleanupTask.h"

#include <vector>

// The rows of the catalogue for Apple's developer tools and cloud drive: Xcode's build data,
// unusable simulators, device support files, and evicting cloud-drive copies. Linux has none of
// their folders, so none of them appears there; each is listed only when its folder exists, in
// this order.
std::vector<CleanupTask> appleTasks(const CleanupEnvironment& env);
