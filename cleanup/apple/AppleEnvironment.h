// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <chrono>
#include <memory>

class Evictor;
class ItemStates;

// Where the Apple tasks look, relative to the home folder; CleanupLocations holds the others.
struct AppleLocations {
    const char* buildData;
    const char* simulatorDevices;
    const char* deviceSupport;
    const char* iCloudDrive;
};

inline constexpr AppleLocations appleLocations{
    .buildData = "Library/Developer/Xcode/DerivedData",
    .simulatorDevices = "Library/Developer/CoreSimulator/Devices",
    .deviceSupport = "Library/Developer/Xcode/iOS DeviceSupport",
    .iCloudDrive = "Library/Mobile Documents/com~apple~CloudDocs",
};

// How long each Apple tool may run before it and its children are killed (runTool). Each is
// well beyond what the tool takes on a large account; past it the tool is taken as hung.
struct AppleToolLimits {
    // Listing unavailable simulators: one quick query; on time-out the measure finds nothing.
    std::chrono::milliseconds simulatorList{std::chrono::seconds(60)};
    // Deleting them: may remove many gigabytes; on time-out the task counts as failed.
    std::chrono::milliseconds simulatorDelete{std::chrono::minutes(10)};
    // Evicting one cloud-drive item through the command-line tool; on time-out the copy stays.
    std::chrono::milliseconds evictItem{std::chrono::seconds(60)};
};

// What the Apple tasks are given beside the CleanupEnvironment: the absolute paths of their tools
// and their time limits, and the cloud drive's item states and eviction. One made by default is
// this machine's: the tools where Apple's systems keep them, and no cloud drive (Linux). Tests
// replace parts.
struct AppleEnvironment {
    QString xcrun = QStringLiteral("/usr/bin/xcrun");
    QString brctl = QStringLiteral("/usr/bin/brctl");
    AppleToolLimits limits;
    std::shared_ptr<const ItemStates> itemStates;
    std::shared_ptr<Evictor> evictor;
};
