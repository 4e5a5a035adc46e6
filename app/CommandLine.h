// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CommandLineOutcome.h"

#include <QStringList>

// Reads the program's arguments (the first is the program itself) before any window system is
// reached, so --help and --version work without a display. Qt's own options (-display,
// -platform, ...) pass through for QApplication; anything else unknown is a usage error (2).
CommandLineOutcome readCommandLine(const QStringList& arguments);

// The help text, in the user's language.
QString commandLineHelp();
