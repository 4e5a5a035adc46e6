// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>

#include <span>

// Splits `line` at every `separator` into `fields`; true only when it has exactly that many
// fields (empty ones count). The views point into `line`.
inline bool splitExactly(QByteArrayView line, char separator, std::span<QByteArrayView> fields) {
    std::size_t count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == separator) {
            if (count == fields.size())
                return false;
            fields[count++] = line.sliced(start, i - start);
            start = i + 1;
        }
    }
    return count == fields.size();
}
