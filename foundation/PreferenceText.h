// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <optional>

// The text of the preference file, an INI file that people edit by hand. Only the [General]
// group counts (keys above the first group belong to it, as everywhere in INI files); blank
// lines, comments (";" or "#"), a UTF-8 byte-order mark, other groups and the order of lines mean
// nothing to the program and are kept as they stand.

// The value of `key`: the text after "=", blanks at both ends removed, one pair of surrounding
// double quotes taken off. The last line with the key wins. Absent when no line has it.
std::optional<QByteArray> preferenceValue(const QByteArray& text, const QByteArray& key);

// `text` with `key` set to `value`: the winning line of the key gets the new value (what stands
// before it on the line is kept), or, without one, a line "key=value" goes after the last key of
// [General], or a [General] group holding it goes at the end. Every other line stays byte for byte.
QByteArray withPreferenceValue(const QByteArray& text, const QByteArray& key, const QByteArray& value);
