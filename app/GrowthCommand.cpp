// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GrowthCommand.h"

#include "GrowthText.h"
#include "Home.h"
#include "HomeFolderSizes.h"
#include "Text.h"
#include "WholeFile.h"
#include "WorkerPriority.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

// Runs one measurement of the home's folders for the command line and turns it into output. The
// new snapshot is stored first, the report is then made from the resulting list, and
// growthCommandJson() or growthLines() renders it. A failed measurement ends the command before
// anything is stored or listed.
QByteArray growthCommandJson(const GrowthReport& report, const QString& home) {
    QJsonObject object;
    object.insert(QStringLiteral("since"),
                  report.compared ? QJsonValue(static_cast<qint64>(report.since)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("growth"), growthJson(report, home));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

CommandLineOutcome runGrowthCommand(bool json) {
    CommandLineOutcome outcome;
    outcome.run = false;
    const QString& home = homeFolder();
    // Comes before the measurement so that the walk already runs at the lowered priority; it is
    // not raised again here.
    lowerThisThreadsPriority();
    const std::optional<FolderSnapshot> snapshot = measureHomeFolders(home, QDateTime::currentSecsSinceEpoch());
    if (!snapshot) {
        outcome.exitCode = 1;
        outcome.standardError =
            (L("Der Ordner %@ kann nicht gemessen werden.")(home) + QLatin1Char('\n')).toLocal8Bit();
        return outcome;
    }
    const QString path = folderSnapshotsPath();
    std::vector<FolderSnapshot> snapshots;
    if (const int error = storeFolderSnapshot(path, *snapshot, &snapshots); error != 0) {
        // The list is still made, from what the file held and this measurement.
        outcome.standardError =
            (L("Die Ordnergrößen konnten nicht in %@ gespeichert werden: %@")(path, systemReason(error)) +
             QLatin1Char('\n'))
                .toLocal8Bit();
        // A failed re-read is ignored: the report then rests on what could be read and the new
        // snapshot, and the exit code stays 0.
        readFolderSnapshots(path, &snapshots);
        snapshots.push_back(*snapshot);
    }
    const GrowthReport report = growthReport(snapshots);
    outcome.standardOutput = json ? growthCommandJson(report, home) : growthLines(report).toLocal8Bit();
    return outcome;
}
