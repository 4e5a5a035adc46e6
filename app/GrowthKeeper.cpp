// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GrowthKeeper.h"

#include "Log.h"
#include "SnapshotPolicy.h"
#include "WholeFile.h"
#include "WorkerPriority.h"

#include <system_error>

// Decides when to measure the folders and runs each walk on a worker thread. Checks and warnings
// meet in consider(), which loads the stored snapshots once and asks snapshotDue(); start()
// launches the worker, and finish(), queued back to the object's thread, takes over the result.
// The worker uses copies of the path, the measure and the cancel token, so the members are touched
// by the object's thread alone.
GrowthKeeper::GrowthKeeper(const QString& snapshotsPath, FolderMeasure measure, QObject* parent)
    : QObject(parent), path_(snapshotsPath.isEmpty() ? folderSnapshotsPath() : snapshotsPath),
      measure_(measure ? std::move(measure) : homeFolderMeasure()) {
    qRegisterMetaType<GrowthReport>();
}

GrowthKeeper::~GrowthKeeper() {
    cancel_.cancel();
    if (worker_.joinable())
        worker_.join();
}

void GrowthKeeper::loadOnce() {
    if (loaded_)
        return;
    // Set before reading, so a failed read is logged once and not tried again.
    loaded_ = true;
    if (const int error = readFolderSnapshots(path_, &snapshots_); error != 0)
        qCWarning(lcMonitor) << "cannot read the folder sizes" << path_ << systemReason(error);
    report_ = growthReport(snapshots_);
    emit growthChanged(report_);
}

void GrowthKeeper::checked(const StorageStatus& status) {
    lastStatus_ = status;
    consider(status, false);
}

void GrowthKeeper::warningDue(const StorageStatus& status) {
    if (status.level == Level::red)
        consider(status, true);
}

void GrowthKeeper::earlyWarningDue() {
    if (lastStatus_)
        consider(*lastStatus_, true);
}

void GrowthKeeper::cancel() {
    cancel_.cancel();
}

void GrowthKeeper::consider(const StorageStatus& status, bool warning) {
    loadOnce();
    // A request during a walk is dropped, not queued; a later check asks afresh.
    if (measuring())
        return;
    std::optional<LastSnapshot> last;
    if (!snapshots_.empty())
        last = LastSnapshot{snapshots_.back().time, snapshots_.back().freeBytes};
    const std::int64_t now = status.checkedAt.toSecsSinceEpoch();
    if (snapshotDue(last, {now, status.capacity.free, status.capacity.total, warning}))
        start(now);
}

void GrowthKeeper::start(std::int64_t now) {
    // Assigning to a std::thread that is still joinable would end the program.
    if (worker_.joinable())
        worker_.join(); // the last walk's thread, which handed back its result long ago
    // A token cancelled for the last walk would stop this one too.
    cancel_ = CancelToken();
    // The thread ends before this object goes (the destructor joins it), so `this` stays valid
    // for the queued hand-back; Qt drops the call should the object be gone by then.
    try {
        worker_ = std::thread([this, now, measure = measure_, path = path_, cancel = cancel_] {
            lowerThisThreadsPriority();
            std::vector<FolderSnapshot> kept;
            bool stored = false;
            if (const std::optional<FolderSnapshot> snapshot = measure(now, cancel); snapshot && !cancel.cancelled()) {
                const int error = storeFolderSnapshot(path, *snapshot, &kept);
                if (error != 0)
                    qCWarning(lcMonitor) << "cannot store the folder sizes" << path << systemReason(error);
                stored = error == 0;
            }
            // Posted after failed and cancelled walks too, since finish() is what clears
            // measuring_; otherwise no further walk could start.
            QMetaObject::invokeMethod(
                this, [this, stored, kept = std::move(kept)]() mutable { finish(stored, std::move(kept)); },
                Qt::QueuedConnection);
        });
        // Set only once the thread exists, so a failed start leaves the next check free to try.
        // finish() cannot run before this line, as its call waits for the event loop.
        measuring_ = true;
    } catch (const std::system_error&) {
        qCWarning(lcMonitor) << "no thread for measuring the folders";
    }
}

void GrowthKeeper::finish(bool stored, std::vector<FolderSnapshot> kept) {
    measuring_ = false;
    if (stored) {
        snapshots_ = std::move(kept);
        report_ = growthReport(snapshots_);
        emit growthChanged(report_);
    }
    emit measured(stored);
}
