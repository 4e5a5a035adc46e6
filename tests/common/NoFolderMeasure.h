// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HomeFolderSizes.h"

#include <optional>

// A folder measure that walks nothing: a test's delegate must not walk the machine's home.
inline FolderMeasure measureNothing() {
    return [](std::int64_t, const CancelToken&) { return std::optional<FolderSnapshot>(); };
}
