#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Runs `executable` (an absolute path; anything else yields absent) with `arguments`, no shell.
// The tool inherits stdin, environment and working folder, writes stderr to the null device and
// gets no other descriptor of ours. Returns its whole standard output, or absent when it cannot
// start or exits with a status other than 0. Blocks; callable from any thread without an event loop.
std::optional<QByteArray> runTool(const QString& executable, const QStringList& arguments);
