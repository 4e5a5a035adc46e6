// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Makes a freedesktop Trash of `entries` entries at `trash`: nine in ten files of 0-64 KiB, one in
// ten folders of twenty files, half of the folders in directorysizes. False when a write failed.
bool makeTrash(const QString& trash, int entries);
