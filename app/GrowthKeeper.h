// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"
#include "FolderGrowth.h"
#include "HomeFolderSizes.h"
#include "StorageStatus.h"

#include <QObject>

#include <optional>
#include <thread>
#include <vector>

// Keeps the snapshots of the home's folder sizes and the growth list made from them. After each
// check it decides by snapshotDue() whether to measure; a warning that is due measures at once.
// The walk runs on a worker thread of its own at idle I/O and processor priority, stores the
// snapshot there (whole or not at all) and hands the result back; a cancelled or failed walk
// leaves the stored snapshots as they were. At most one walk at a time. Main thread only.
class GrowthKeeper : public QObject {
    Q_OBJECT
public:
    // `snapshotsPath` empty: the user's own (folderSnapshotsPath()); `measure` empty: the home's.
    explicit GrowthKeeper(const QString& snapshotsPath = QString(), FolderMeasure measure = {},
                          QObject* parent = nullptr);
    // Cancels a walk under way and waits for its thread.
    ~GrowthKeeper() override;

    const GrowthReport& report() const { return report_; }
    const std::vector<FolderSnapshot>& snapshots() const { return snapshots_; }
    bool measuring() const { return measuring_; }
    const QString& path() const { return path_; }

public slots:
    // A check: measures when snapshotDue() says so.
    void checked(const StorageStatus& status);
    // A warning of the monitor is due: for a red one, measures unless a snapshot is fresh.
    void warningDue(const StorageStatus& status);
    // The forecast's early warning is due: the same, for the last check.
    void earlyWarningDue();
    // Stops a walk under way (the user started a cleanup); the stored snapshots stay.
    void cancel();

signals:
    // After the snapshots were read and after each stored snapshot.
    void growthChanged(const GrowthReport& report);
    // A walk ended: stored (true), or cancelled or failed (false).
    void measured(bool stored);

private:
    void loadOnce();
    void consider(const StorageStatus& status, bool warning);
    void start(std::int64_t now);
    void finish(bool stored, std::vector<FolderSnapshot> kept);

    QString path_;
    FolderMeasure measure_;
    std::vector<FolderSnapshot> snapshots_;
    GrowthReport report_;
    bool loaded_ = false;
    std::optional<StorageStatus> lastStatus_;
    // Joined at the next start or in the destructor, never when its result arrives: a thread at
    // idle priority may wait long for the processor to end, and the tray must not wait with it.
    std::thread worker_;
    bool measuring_ = false;
    CancelToken cancel_;
};
