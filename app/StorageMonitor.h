// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StorageStatus.h"
#include "VolumeProbe.h"
#include "WarningPolicy.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

template <typename T> class QFutureWatcher;

class Clock;
class Preferences;
class WakeWatcher;

// Watches the free space: owns the periodic timer, the wake events and the probe. Each check
// reads the preferences afresh when their file changed, probes, and emits what it found; a
// warning that is due by the policy (WarningPolicy.h) follows as its own signal. Once started, it
// follows the preferences: a new interval restarts the timer, new thresholds check at once and
// warn of the level they make even right after a warning. A probe that
// reads nothing changes nothing. The Trash is read on a worker, never more than one read at a
// time: a check shows the last figure read (none before the first) and starts a read unless one
// is under way; a finished read reaches the tray as purgeableRead. Main thread only.
class StorageMonitor : public QObject {
    Q_OBJECT
public:
    // `clock` may be null (the system's); `volume` names the mount point the probe reads.
    StorageMonitor(Preferences& preferences, Clock* clock, VolumeProbe probe, std::function<QString()> volume,
                   QObject* parent = nullptr);
    ~StorageMonitor() override;

    // Starts watching: wake events, the timer (its first check a full interval from now), and a
    // check at once.
    void start();

    QTimer* timer() const { return timer_.get(); }
    WakeWatcher* wakeWatcher() const { return wakeWatcher_; }
    Level level() const { return memory_.level; }
    QDateTime lastWarnedAt() const { return memory_.lastWarned; }
    // Whether a read of the Trash is under way.
    bool readingTrash() const { return trashRead_ != nullptr; }

public slots:
    void checkNow();
    // A cleanup run ended: the space it freed is shown at once.
    void cleanupFinished();

signals:
    void checked(const StorageStatus& status);
    void warningDue(const StorageStatus& status);
    // A read of the Trash ended: `status` is the last check's with the figure it found.
    void purgeableRead(const StorageStatus& status);

private:
    void scheduleTimer();
    void followThresholds();
    void readTrash(std::int64_t usedBytes);
    void takeTrashFigure(std::int64_t bytes);

    Preferences& preferences_;
    Clock* clock_;
    VolumeProbe probe_;
    std::optional<StorageStatus> last_;                 // the last check, which a Trash figure completes
    std::optional<std::int64_t> trashBytes_;            // the last figure a read found
    QFutureWatcher<std::int64_t>* trashRead_ = nullptr; // a child while a read is under way
    std::function<QString()> volume_;
    std::unique_ptr<QTimer> timer_;
    WakeWatcher* wakeWatcher_ = nullptr; // a child, made at start
    WarningMemory memory_;
    std::optional<std::pair<double, double>> checkedThresholds_; // yellow and red of the last check
    bool refreshing_ = false;                                    // the check reads the preferences
};
