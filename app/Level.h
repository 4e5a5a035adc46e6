#pragma once

#include <optional>

// Warning level; a higher raw value is a worse state.
enum class Level : int { ok = 0, yellow = 1, red = 2 };

inline std::optional<Level> levelFromRaw(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Level>(raw);
}
