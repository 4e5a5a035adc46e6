// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StorageStatus.h"
#include "WarningPolicy.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class Preferences;
class WakeWatcher;

// Watches the free space: owns the periodic timer, the wake events and the probe. Each check
// reads the preferences afresh when their file changed, probes, and emits what it found; a
// warning that is due by the policy (WarningPolicy.h) follows as its own signal. A probe that
// reads nothing changes nothing. Main thread only.
class StorageMonitor : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<std::optional<Capacity>()>;

    // `clock` may be null (the system's); `volume` names the mount point the probe reads.
    StorageMonitor(Preferences& preferences, Clock* clock, Probe probe, std::function<QString()> volume,
                   QObject* parent = nullptr);
    ~StorageMonitor() override;

    // Starts watching: wake events, the timer (its first check a full interval from now), and a
    // check at once.
    void start();

    QTimer* timer() const { return timer_.get(); }
    WakeWatcher* wakeWatcher() const { return wakeWatcher_; }
    Level level() const { return memory_.level; }
    QDateTime lastWarnedAt() const { return memory_.lastWarned; }

public slots:
    void checkNow();
    // A cleanup run ended: the space it freed is shown at once.
    void cleanupFinished();
    // New thresholds were saved by the user: a level they make is warned of at once.
    void thresholdsSaved();

signals:
    void checked(const StorageStatus& status);
    void warningDue(const StorageStatus& status);

private:
    void scheduleTimer();

    Preferences& preferences_;
    Clock* clock_;
    Probe probe_;
    std::function<QString()> volume_;
    std::unique_ptr<QTimer> timer_;
    WakeWatcher* wakeWatcher_ = nullptr; // a child, made at start
    WarningMemory memory_;
};
