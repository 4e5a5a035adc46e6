// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupEnvironment.h"
#include "CleanupLocations.h"
#include "CleanupTask.h"

#include <vector>

struct AppleEnvironment; // apple/AppleEnvironment.h

// The catalogue for the account `env` describes, in display order: a task whose folder is
// missing is left out (the caches, logs and Trash tasks are always there). Only looks texts up
// and tests a few folders for existence, so it may run on the main thread. Each call builds new
// tasks; copies of one task share its state.
std::vector<CleanupTask> makeCleanupTasks(const CleanupEnvironment& env = CleanupEnvironment::standard());
// The same, with the tools and the cloud drive of the Apple tasks taken from `apple`.
std::vector<CleanupTask> makeCleanupTasks(const CleanupEnvironment& env, const AppleEnvironment& apple);
