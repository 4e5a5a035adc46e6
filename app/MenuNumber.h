// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaType>
#include <QVariant>

#include <optional>

// The number a menu item carries in its data; absent when the data is missing or no number
// (a text that looks like one, or a bool, is no number).
inline std::optional<double> menuNumber(const QVariant& data) {
    switch (data.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return data.toDouble();
    default:
        return std::nullopt;
    }
}
