// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Format.h"

#include <charconv>

QString formatGB(double value, const QLocale& locale) {
    // printf's fixed-point rounding of the exact binary value, independent of the C locale the
    // process runs in; then the locale's decimal separator and minus sign, no grouping.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, value >= 100.0 ? 0 : 1);
    QString number = QString::fromLatin1(buffer, result.ptr - buffer);
    number.replace(QLatin1Char('.'), locale.decimalPoint());
    if (number.startsWith(QLatin1Char('-')))
        number.replace(0, 1, locale.negativeSign());
    return number + QStringLiteral(" GB");
}

QString formatGB(double value) {
    return formatGB(value, appLocale());
}
