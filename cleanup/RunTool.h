#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Runs `executable` (an absolute path) with `arguments`, no shell; returns its whole standard
// output, or absent when it cannot start or exits with a status other than 0. Blocks; callable
// from any thread without an event loop.
std::optional<QByteArray> runTool(const QString& executable, const QStringList& arguments);
