// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DiskUsageTool.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

// Finds an installed disk-usage program by trying a fixed list of names in order, and starts it on
// its own.
QStringList diskUsageToolNames() {
    return {QStringLiteral("baobab"), QStringLiteral("filelight"), QStringLiteral("qdirstat"),
            QStringLiteral("k4dirstat")};
}

// The order of names outranks that of folders: baobab in the last folder wins over filelight in
// the first.
std::optional<QString> findDiskUsageTool(const QStringList& searchPaths) {
    for (const QString& name : diskUsageToolNames()) {
        const QString path = QStandardPaths::findExecutable(name, searchPaths);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

// Returns without waiting for the program, so true says only that it started.
bool startDiskUsageTool(const QString& path) {
    QProcess process;
    process.setProgram(path);
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}
