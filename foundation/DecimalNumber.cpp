// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecimalNumber.h"

#include <QByteArray>
#include <QString>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// Blanks, tabs and the other space separators; line breaks are not among them.
bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

locale_t posixLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Isspace of the POSIX locale, the set strtod itself would skip.
bool startsWithSpaceOrNul(char c) {
    return c == '\0' || c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::optional<double> readDecimalNumber(QStringView text) {
    QString value = text.toString();
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isHorizontalSpace(value[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(value[end - 1]))
        --end;
    const QByteArray bytes = QStringView(value).mid(begin, end - begin).toUtf8();
    if (bytes.isEmpty() || startsWithSpaceOrNul(bytes.front()))
        return std::nullopt;
    // QByteArray keeps a terminating NUL behind its data, so strtod stops at the end at the latest;
    // an embedded NUL stops it early and fails the length check.
    char* stop = nullptr;
    const double number = strtod_l(bytes.constData(), &stop, posixLocale());
    if (stop != bytes.constData() + bytes.size())
        return std::nullopt;
    return number;
}
