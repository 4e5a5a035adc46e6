// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Log.h"

// Warnings and worse are off too: nothing is printed unless the user asks for it.
Q_LOGGING_CATEGORY(lcCleanup, "halvory.cleanup", QtFatalMsg)
Q_LOGGING_CATEGORY(lcPreferences, "halvory.preferences", QtFatalMsg)
Q_LOGGING_CATEGORY(lcDBus, "halvory.dbus", QtFatalMsg)
Q_LOGGING_CATEGORY(lcMonitor, "halvory.monitor", QtFatalMsg)
