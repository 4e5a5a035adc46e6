// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PreferenceTable.h"

#include "PreferenceText.h"
#include "Thresholds.h"

#include <QtGlobal>

#include <iterator>

namespace {

using Key = PreferenceKeys::Key;

constexpr PreferenceRow kRows[] = {
    {.key = Key::yellowGB,
     .name = "yellowGB",
     .rule = NumberRule{.fallback = 80,
                        .lowest = kSmallestThresholdGB,
                        .highest = kLargestThresholdGB,
                        .outside = OutOfRange::fallback,
                        .below = std::nullopt}},
    {.key = Key::redGB,
     .name = "redGB",
     .rule = NumberRule{.fallback = 50,
                        .lowest = kSmallestThresholdGB,
                        .highest = kLargestThresholdGB,
                        .outside = OutOfRange::fallback,
                        .below = Key::yellowGB}},
    // Below a minute a check would run almost without pause, beyond a day the timer cannot count.
    {.key = Key::intervalMinutes,
     .name = "intervalMinutes",
     .rule =
         NumberRule{
             .fallback = 5, .lowest = 1, .highest = 24 * 60, .outside = OutOfRange::clamp, .below = std::nullopt}},
    // The key kept its released name in the file: users' files keep working.
    {.key = Key::showValueInTray, .name = "showInMenuBar", .rule = SwitchRule{.fallback = true}},
    {.key = Key::didSetupLogin, .name = "didSetupLogin", .rule = SwitchRule{.fallback = false}},
    {.key = Key::demo, .name = "demo", .rule = TextRule{}},
};

constexpr bool inKeyOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<std::size_t>(kRows[i].key) != i)
            return false;
    return true;
}
static_assert(inKeyOrder(), "one row per key, in the enum's order");

} // namespace

std::span<const PreferenceRow> preferenceRows() {
    return kRows;
}

const PreferenceRow& preferenceRow(PreferenceKeys::Key key) {
    const auto index = static_cast<std::size_t>(key);
    // A key added without its row: stop here rather than read past the table.
    if (index >= std::size(kRows))
        qFatal("preference key %zu has no row in PreferenceTable.cpp", index);
    return kRows[index];
}

std::optional<QByteArray> rowValue(const QByteArray& text, const PreferenceRow& row) {
    std::optional<QByteArray> value = preferenceValue(text, row.name);
    if (!value && row.formerName)
        value = preferenceValue(text, row.formerName);
    return value;
}
