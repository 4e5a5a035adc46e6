// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Runs `executable` (an absolute path; anything else yields absent) with `arguments`, no shell.
// The tool inherits stdin, environment and working folder, writes stderr to the null device and
// gets no other descriptor of ours. Returns its whole standard output, or absent when it cannot
// start or exits with a status other than 0. Blocks; callable from any thread without an event loop.
//
// The tool runs in a process group of its own. When it has not ended and closed its output
// within `limit`, the whole group (the tool and the children it left behind) is killed and the
// result is absent. Once the tool itself has ended, children that still hold its output open get
// a short grace, not the rest of the limit.
//
// When absent and `failure` is given, it receives why, for the diagnostics: the tool could not
// start, ended with a status or a signal, or ran out of time. Each failure is logged to the
// cleanup category as well.
std::optional<QByteArray> runTool(const QString& executable, const QStringList& arguments,
                                  std::chrono::milliseconds limit, QString* failure = nullptr);
