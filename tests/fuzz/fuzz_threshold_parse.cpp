// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzzes the reading of a typed threshold. Besides never crashing, it holds the reader to its
// promises: blanks and tabs around the text change nothing, a comma reads as a point, and
// whatever a field shows for a number is accepted again.

#include "DecimalNumber.h"
#include "ThresholdInput.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

bool same(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (std::isnan(*a) || std::isnan(*b))
        return std::isnan(*a) && std::isnan(*b);
    return *a == *b;
}

void check(const QString& text) {
    const std::optional<double> value = readDecimalNumber(text);
    if (!same(value, readDecimalNumber(QStringLiteral(" \t") + text + QStringLiteral("\u00a0 "))))
        std::abort();
    QString pointed = text;
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!same(value, readDecimalNumber(pointed)))
        std::abort();
    if (value) {
        if (!readDecimalNumber(formatThreshold(*value)))
            std::abort();
        (void)thresholdsValid(*value, *value / 2);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 20000)
        return 0;
    // As UTF-8 (what a keyboard gives), and as raw UTF-16 code units (lone surrogates included).
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    check(QString(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2)));
    return 0;
}
