// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DiskSpace.h"
#include "Level.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// What one completed check found.
struct StorageStatus {
    Capacity capacity{}; // in bytes, as the probe read them
    double freeGB = 0;   // the same in gigabytes (10^9 bytes)
    double totalGB = 0;
    double purgeableGB = 0;
    bool purgeableKnown = true; // false until the first read of the Trash has ended
    Level level = Level::ok;
    QString mount;       // the mount point the probe reads; empty when unknown
    QDateTime checkedAt; // by the monitor's clock
};

Q_DECLARE_METATYPE(StorageStatus)
