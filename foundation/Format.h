// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Text.h"

#include <QLocale>
#include <QString>

#include <cstdint>

// Bytes to decimal gigabytes (10^9 bytes).
inline double gb(std::int64_t bytes) {
    return static_cast<double>(bytes) / 1e9;
}

// "%.0f GB" from 100 on, "%.1f GB" below (and for NaN), in the given locale, without grouping.
QString formatGB(double value, const QLocale& locale);
QString formatGB(double value);
