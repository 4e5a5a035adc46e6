// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusCommand.h"

#include "DiskSpace.h"
#include "FolderSnapshots.h"
#include "History.h"
#include "Home.h"
#include "Log.h"
#include "Preferences.h"
#include "StatusReport.h"
#include "WholeFile.h"

#include <QDateTime>

CommandLineOutcome runStatusCommand(bool json) {
    CommandLineOutcome outcome;
    outcome.run = false;
    const std::optional<Capacity> capacity = diskSpace();
    if (!capacity) {
        outcome.exitCode = 1;
        outcome.standardError = (statusUnreadableMessage(watchedVolume()) + QLatin1Char('\n')).toLocal8Bit();
        return outcome;
    }
    // Reads the file at construction and writes only when told to store something.
    const Preferences preferences;
    std::vector<HistoryRow> rows;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // Through the tiers, as the running program keeps them: a long file costs time, not memory.
    if (const int error = readHistory(historyFilePath(), now, &rows); error != 0)
        qCWarning(lcMonitor) << "cannot read the history" << systemReason(error);
    const StatusFigures figures = statusFigures(*capacity, preferences.yellowGB(), preferences.redGB(), rows, now);
    std::vector<FolderSnapshot> snapshots;
    if (const int error = readFolderSnapshots(folderSnapshotsPath(), &snapshots); error != 0)
        qCWarning(lcMonitor) << "cannot read the folder sizes" << systemReason(error);
    const GrowthReport growth = growthReport(snapshots);
    outcome.standardOutput =
        json ? statusJson(figures, growth, homeFolder()) : (statusLine(figures) + QLatin1Char('\n')).toLocal8Bit();
    return outcome;
}
