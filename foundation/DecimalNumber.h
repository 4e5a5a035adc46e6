// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringView>

#include <optional>

// Reads a number as people write it, typed in a field or in the preference file: "," counts as
// ".", horizontal white space at both ends is ignored, and the rest must be one whole number as
// strtod reads it in the POSIX locale (sign, exponent, "inf" and "nan" included), whatever the
// user's locale. Absent when it is no number.
std::optional<double> readDecimalNumber(QStringView text);
