// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupEnvironment.h"
#include "CleanupTask.h"

#include <vector>

struct AppleEnvironment;

// The catalogue's one way into apple/: Catalogue.cpp includes this header, and nothing else of
// the product includes anything in apple/ (scripts/include-cycles.py checks both).
//
// The rows of the catalogue for Apple's developer tools and cloud drive: Xcode's build data,
// unusable simulators, device support files, and evicting cloud-drive copies. Linux has none of
// their folders, so none of them appears there; each is listed only when its folder exists, in
// this order. The first form uses this machine's tools (AppleEnvironment made by default).
std::vector<CleanupTask> appleTasks(const CleanupEnvironment& env);
std::vector<CleanupTask> appleTasks(const CleanupEnvironment& env, const AppleEnvironment& apple);
