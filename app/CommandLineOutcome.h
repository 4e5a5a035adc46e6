// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// What the command line asks for: run the tray program, or print something and exit.
struct CommandLineOutcome {
    bool run = true;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};
