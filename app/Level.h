// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

// Warning level; a higher raw value is a worse state.
enum class Level : int { ok = 0, yellow = 1, red = 2 };

inline std::optional<Level> levelFromRaw(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Level>(raw);
}
