// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PreferenceKey.h"

#include <QByteArray>

#include <optional>
#include <span>
#include <variant>

// Every preference as one row: its name in the file, its type, its default and the values it may
// take. Preferences reads, writes and announces each key by its row alone.

// What a number outside its range reads as.
enum class OutOfRange { fallback, clamp };

struct NumberRule {
    double fallback = 0; // the default, and what a text that is no number reads as (NaN too)
    double lowest = 0;
    double highest = 0;
    OutOfRange outside = OutOfRange::fallback;
    // The number this one must stay below; a pair that does not reads as both defaults.
    std::optional<PreferenceKeys::Key> below;
};

// true/false, 1/0, yes/no, on/off in any case; any other text reads as the default.
struct SwitchRule {
    bool fallback = false;
};

// The text as written; a key that is absent reads as a null string.
struct TextRule {};

struct PreferenceRow {
    PreferenceKeys::Key key;
    const char* name = nullptr;       // as the file spells it; it never changes once released
    const char* formerName = nullptr; // read when the file lacks `name`; never written
    std::variant<NumberRule, SwitchRule, TextRule> rule;
};

// In the order of the keys, one row per key.
std::span<const PreferenceRow> preferenceRows();
const PreferenceRow& preferenceRow(PreferenceKeys::Key key);

// The value of `row` in the preference file's `text` (PreferenceText.h): under its name, or else
// under its former name, so that a file written before a rename keeps its value.
std::optional<QByteArray> rowValue(const QByteArray& text, const PreferenceRow& row);
