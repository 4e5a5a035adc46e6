// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

// The preferences there are (Preferences::Key); each has its row in PreferenceTable.cpp.
namespace PreferenceKeys {
Q_NAMESPACE
enum class Key { yellowGB, redGB, intervalMinutes, showValueInTray, didSetupLogin, demo };
Q_ENUM_NS(Key)
} // namespace PreferenceKeys
