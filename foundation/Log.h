// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// Diagnostics for bug reports: failures the user does not see, written with qCWarning. Silent by
// default; QT_LOGGING_RULES="halvory.*=true" (or "halvory.cleanup.warning=true") switches them on.
Q_DECLARE_LOGGING_CATEGORY(lcCleanup)     // a file that could not be removed, a tool that failed
Q_DECLARE_LOGGING_CATEGORY(lcPreferences) // a save or read of the preference file that failed
Q_DECLARE_LOGGING_CATEGORY(lcDBus)        // a refused or failed D-Bus call
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)     // a probe that could not read the volume
