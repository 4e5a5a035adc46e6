// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StorageMonitor.h"

#include "Format.h"
#include "Log.h"
#include "Preferences.h"
#include "platform/Clock.h"
#include "platform/WakeWatcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The check interval comes from a file anyone can edit. Below a minute a check would run almost
// without pause, beyond a day the timer cannot count; what is not a number gets the default.
constexpr double kShortestMinutes = 1.0;
constexpr double kLongestMinutes = 24.0 * 60.0;
constexpr double kDefaultMinutes = 5.0;

double usableIntervalMinutes(double stored) {
    if (std::isnan(stored))
        return kDefaultMinutes;
    return std::clamp(stored, kShortestMinutes, kLongestMinutes);
}

} // namespace

StorageMonitor::StorageMonitor(Preferences& preferences, Clock* clock, Probe probe, std::function<QString()> volume,
                               QObject* parent)
    : QObject(parent), preferences_(preferences), clock_(clock), probe_(std::move(probe)), volume_(std::move(volume)) {
    qRegisterMetaType<StorageStatus>();
    connect(&preferences_, &Preferences::changed, this, [this](Preferences::Key key) {
        if (key == Preferences::Key::intervalMinutes && timer_)
            scheduleTimer();
    });
}

StorageMonitor::~StorageMonitor() = default;

void StorageMonitor::start() {
    if (!wakeWatcher_) {
        wakeWatcher_ = new WakeWatcher(this);
        connect(wakeWatcher_, &WakeWatcher::woke, this, &StorageMonitor::checkNow);
    }
    scheduleTimer();
    checkNow();
}

void StorageMonitor::checkNow() {
    // A hand edit of the preferences takes effect here, without a restart.
    preferences_.refresh();
    const std::optional<Capacity> capacity = probe_ ? probe_() : std::nullopt;
    if (!capacity) {
        qCWarning(lcMonitor) << "the probe read nothing";
        return;
    }
    StorageStatus status;
    status.capacity = *capacity;
    status.freeGB = gb(capacity->free);
    status.totalGB = gb(capacity->total);
    status.purgeableGB = gb(capacity->purgeable);
    status.level = classify(status.freeGB, preferences_.yellowGB(), preferences_.redGB());
    status.mount = volume_ ? volume_() : QString();
    status.checkedAt = clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();

    const WarningStep step = nextWarning(memory_, status.level, status.checkedAt);
    memory_ = step.memory;
    emit checked(status);
    if (step.warn)
        emit warningDue(status);
}

void StorageMonitor::cleanupFinished() {
    checkNow();
}

void StorageMonitor::thresholdsSaved() {
    memory_.level = Level::ok;
    checkNow();
}

// Replaces the periodic timer; the first check comes a full interval from now.
void StorageMonitor::scheduleTimer() {
    if (timer_) {
        timer_->stop();
        // Not deleted on the spot: this may run from inside a slot of that timer's own signal.
        timer_->setParent(this);
        timer_.release()->deleteLater();
    }
    const double minutes = usableIntervalMinutes(preferences_.intervalMinutes());
    timer_ = std::make_unique<QTimer>();
    // Whole-second accuracy lets the system bundle wake-ups; late by far less than a fifth.
    timer_->setTimerType(Qt::VeryCoarseTimer);
    timer_->setInterval(std::chrono::milliseconds(std::llround(minutes * 60'000.0)));
    connect(timer_.get(), &QTimer::timeout, this, &StorageMonitor::checkNow);
    timer_->start();
}
