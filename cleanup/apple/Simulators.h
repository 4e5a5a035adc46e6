// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppleEnvironment.h"
#include "CleanupEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The UDIDs in the device list the simulator tool prints as JSON:
// { "devices": { runtime: [ { "udid": text, ... }, ... ], ... } }. Runtimes in any order,
// devices in array order; a device without a text "udid" is skipped. Empty when the text is not
// JSON of that shape, including when any runtime's value is not an array of objects.
QStringList simulatorUdidsFromJson(const QByteArray& json);

// The UDIDs of the simulated devices whose runtime is no longer installed, as the simulator tool
// reports them; empty when the tool is missing or fails or its output has another shape. Blocks.
QStringList unavailableSimulators(const AppleEnvironment& apple = AppleEnvironment());

// The folder holding one subfolder per simulated device, named by its UDID.
QString simulatorDevices(const CleanupEnvironment& env);
const QString& simulatorDevices();
