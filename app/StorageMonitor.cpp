// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StorageMonitor.h"

#include "Clock.h"
#include "Format.h"
#include "Log.h"
#include "Preferences.h"
#include "platform/WakeWatcher.h"

#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>

#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The space a volume's files take: the most its Trash can hold.
std::int64_t usedBytes(const Capacity& capacity) {
    return std::max<std::int64_t>(0, capacity.total - capacity.free);
}

// Starts `work` on a thread of its own that nobody waits for, below the interface thread's
// priority; the end of the program does not wait for a long read either. False when no thread
// could be made.
template <typename Work> bool startReader(Work work) {
    try {
        std::thread([work = std::move(work)]() mutable {
            pthread_setname_np(pthread_self(), "halvory-trash");
            const auto self = static_cast<id_t>(gettid());
            errno = 0;
            const int inherited = getpriority(PRIO_PROCESS, self);
            if (errno == 0)
                setpriority(PRIO_PROCESS, self, std::min(inherited + 10, 19));
            work();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace

StorageMonitor::StorageMonitor(Preferences& preferences, Clock* clock, VolumeProbe probe,
                               std::function<QString()> volume, QObject* parent)
    : QObject(parent), preferences_(preferences), clock_(clock), probe_(std::move(probe)), volume_(std::move(volume)) {
    qRegisterMetaType<StorageStatus>();
    connect(&preferences_, &Preferences::changed, this, [this](Preferences::Key key) {
        if (key == Preferences::Key::intervalMinutes && timer_)
            scheduleTimer();
        else if (key == Preferences::Key::yellowGB || key == Preferences::Key::redGB)
            followThresholds();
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
    refreshing_ = true;
    preferences_.refresh();
    refreshing_ = false;
    checkedThresholds_ = {preferences_.yellowGB(), preferences_.redGB()};
    std::optional<Capacity> capacity = probe_.capacity ? probe_.capacity() : std::nullopt;
    if (!capacity) {
        qCWarning(lcMonitor) << "the probe read nothing";
        return;
    }
    StorageStatus status;
    // What could be purged is at most what the volume's files take.
    const std::int64_t used = usedBytes(*capacity);
    if (probe_.trash) {
        capacity->purgeable = trashBytes_.value_or(0);
        status.purgeableKnown = trashBytes_.has_value();
    }
    capacity->purgeable = std::clamp<std::int64_t>(capacity->purgeable, 0, used);
    status.capacity = *capacity;
    status.freeGB = gb(capacity->free);
    status.totalGB = gb(capacity->total);
    status.purgeableGB = gb(capacity->purgeable);
    status.level = classify(status.freeGB, preferences_.yellowGB(), preferences_.redGB());
    status.mount = volume_ ? volume_() : QString();
    status.checkedAt = clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
    last_ = status;

    const WarningStep step = nextWarning(memory_, status.level, status.checkedAt);
    memory_ = step.memory;
    emit checked(status);
    if (step.warn)
        emit warningDue(status);
    if (probe_.trash)
        readTrash(used);
}

// One read at a time: a check while one is under way shows the last figure and starts none.
void StorageMonitor::readTrash(std::int64_t usedBytes) {
    if (trashRead_)
        return;
    auto promise = std::make_shared<QPromise<std::int64_t>>();
    trashRead_ = new QFutureWatcher<std::int64_t>(this);
    // Delivered on this thread; gone with the monitor, so a read that ends after it is not heard.
    connect(trashRead_, &QFutureWatcherBase::finished, this, [this, watcher = trashRead_] {
        const QFuture<std::int64_t> future = watcher->future();
        trashRead_ = nullptr;
        watcher->deleteLater();
        if (future.resultCount() > 0)
            takeTrashFigure(future.result());
    });
    promise->start();
    trashRead_->setFuture(promise->future());
    const bool started = startReader([promise, read = probe_.trash, usedBytes] {
        promise->addResult(read(usedBytes));
        promise->finish();
    });
    if (!started)
        promise->finish();
}

void StorageMonitor::takeTrashFigure(std::int64_t bytes) {
    trashBytes_ = bytes;
    if (!last_)
        return;
    last_->capacity.purgeable = std::clamp<std::int64_t>(bytes, 0, usedBytes(last_->capacity));
    last_->purgeableGB = gb(last_->capacity.purgeable);
    last_->purgeableKnown = true;
    emit purgeableRead(*last_);
}

void StorageMonitor::cleanupFinished() {
    checkNow();
}

// Both thresholds of a pair are announced one after the other, already both in force: the first
// announcement checks, the second finds the pair checked.
void StorageMonitor::followThresholds() {
    if (checkedThresholds_ == std::pair(preferences_.yellowGB(), preferences_.redGB()))
        return;
    // A level the new thresholds make is warned of at once, even right after a warning.
    memory_.level = Level::ok;
    // A change read by the check under way is that check's to use.
    if (timer_ && !refreshing_)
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
    const double minutes = preferences_.intervalMinutes();
    timer_ = std::make_unique<QTimer>();
    // Whole-second accuracy lets the system bundle wake-ups; late by far less than a fifth.
    timer_->setTimerType(Qt::VeryCoarseTimer);
    timer_->setInterval(std::chrono::milliseconds(std::llround(minutes * 60'000.0)));
    connect(timer_.get(), &QTimer::timeout, this, &StorageMonitor::checkNow);
    timer_->start();
}
