// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QStringList>

// What the command line asks for: run the tray program, or print something and exit.
struct CommandLineOutcome {
    bool run = true;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Reads the program's arguments (the first is the program itself) before any window system is
// reached, so --help and --version work without a display. Qt's own options (-display,
// -platform, ...) pass through for QApplication; anything else unknown is a usage error (2).
CommandLineOutcome readCommandLine(const QStringList& arguments);

// The help text, in the user's language.
QString commandLineHelp();
