// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ThresholdInput.h"

#include <charconv>

QString formatThreshold(double value) {
    char buffer[64];
    // Six significant digits fit the buffer easily: 12.5 gives "12.5", 1000000 gives "1e+06".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating null, so the length comes from result.ptr.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
