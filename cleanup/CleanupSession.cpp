// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupSession.h"

#include "Log.h"

#include <QFutureWatcher>
#include <QPromise>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

namespace {

struct Measurement {
    std::size_t index = 0;
    std::optional<std::int64_t> bytes;
};

enum class Priority { measuring, running };

// Starts `work` on a thread of its own that nobody waits for: neither the main thread nor the
// end of the program holds on to a long walk, which is cancelled instead. Both kinds of work run
// below the interface thread, a measuring pass also below runs: per-thread nice values, since
// Qt's thread priorities are no-ops under Linux's normal scheduler. Returns false when no thread
// could be made.
template <typename Work> bool startThread(Priority priority, Work work) {
    try {
        std::thread([priority, work = std::move(work)]() mutable {
            const bool measuring = priority == Priority::measuring;
            pthread_setname_np(pthread_self(), measuring ? "halvory-measure" : "halvory-run");
            // Relative to the niceness the thread inherited, so a program started under nice keeps the order.
            const auto self = static_cast<id_t>(gettid());
            errno = 0;
            const int inherited = getpriority(PRIO_PROCESS, self);
            if (errno == 0)
                setpriority(PRIO_PROCESS, self, std::min(inherited + (measuring ? 10 : 5), 19));
            work();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void logOutcome(const CleanupTask& task, const TaskOutcome& outcome) {
    if (outcome.kind == TaskOutcome::Kind::partlyDone)
        qCWarning(lcCleanup).noquote() << task.title << "left" << outcome.notRemoved << "items behind";
    else if (outcome.kind == TaskOutcome::Kind::failed)
        qCWarning(lcCleanup).noquote() << task.title << "failed:" << outcome.reason;
}

} // namespace

CleanupSession::CleanupSession(std::vector<CleanupTask> tasks, QObject* parent)
    : QObject(parent), tasks_(std::move(tasks)) {}

CleanupSession::~CleanupSession() {
    cancel();
    // A pass or run that has not begun yet has nobody to work for; one under way finishes unheard.
    for (auto* watcher : findChildren<QFutureWatcherBase*>(QString(), Qt::FindDirectChildrenOnly)) {
        watcher->disconnect(this);
        watcher->cancel();
    }
}

void CleanupSession::cancel() {
    passCancel_.cancel();
    runCancel_.cancel();
}

void CleanupSession::endOfWork() {
    if (isIdle())
        emit idle();
}

std::uint64_t CleanupSession::measure() {
    passCancel_.cancel(); // an older pass is of no use any more
    passCancel_ = CancelToken();
    const std::uint64_t generation = ++generation_;

    auto promise = std::make_shared<QPromise<Measurement>>();
    auto* watcher = new QFutureWatcher<Measurement>(this);
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher, generation](int at) {
        if (generation != generation_)
            return; // overtaken by a newer pass
        const Measurement result = watcher->resultAt(at);
        emit measured(result.index, result.bytes);
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        --passesUnderWay_;
        endOfWork();
    });
    ++passesUnderWay_;
    promise->start();
    watcher->setFuture(promise->future());

    const bool started = startThread(Priority::measuring, [promise, tasks = tasks_, cancel = passCancel_] {
        if (!promise->isCanceled()) { // the session went before the pass could begin
            for (std::size_t i = 0; i < tasks.size() && !cancel.cancelled(); ++i)
                promise->addResult(Measurement{i, tasks[i].measure ? tasks[i].measure(cancel) : std::nullopt});
        }
        promise->finish();
    });
    if (!started)
        promise->finish();
    return generation;
}

bool CleanupSession::run(const std::vector<std::size_t>& indices) {
    if (running_)
        return false;
    std::vector<std::pair<std::size_t, CleanupTask>> chosen;
    for (std::size_t i : indices) {
        if (i < tasks_.size())
            chosen.emplace_back(i, tasks_[i]);
    }
    if (chosen.empty())
        return false;

    running_ = true;
    runCancel_ = CancelToken();
    auto promise = std::make_shared<QPromise<TaskResult>>();
    auto* watcher = new QFutureWatcher<TaskResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QList<TaskResult> list = watcher->future().results();
        const std::vector<TaskResult> results(list.begin(), list.end());
        running_ = false;
        emit runFinished(results);
        endOfWork();
    });
    promise->start();
    watcher->setFuture(promise->future());

    const bool started = startThread(Priority::running, [promise, chosen = std::move(chosen), cancel = runCancel_] {
        for (const auto& [index, task] : chosen) {
            if (cancel.cancelled())
                break;
            const TaskOutcome outcome = task.run ? task.run(cancel) : TaskOutcome::done();
            logOutcome(task, outcome);
            promise->addResult(TaskResult{index, outcome});
        }
        promise->finish();
    });
    if (!started)
        promise->finish(); // back to idle rather than busy for ever
    return true;
}
