// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupTask.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

// One task's outcome in a run, by its place in the catalogue.
struct TaskResult {
    std::size_t index = 0;
    TaskOutcome outcome;
};

// The cleanup without widgets: holds the catalogue, measures it in passes and runs the ticked
// tasks, each on a background thread of its own. Main thread only; its signals come on the main
// thread.
//
// Every pass has a generation; only the newest pass's results are delivered, and starting a pass
// cancels the older ones. Background work holds copies of what it needs and never this object:
// work that outlives it (the window dropped, the program quitting) is cancelled, stops between
// two entries, and delivers nothing.
class CleanupSession : public QObject {
    Q_OBJECT
public:
    explicit CleanupSession(std::vector<CleanupTask> tasks, QObject* parent = nullptr);
    ~CleanupSession() override;

    const std::vector<CleanupTask>& tasks() const { return tasks_; }

    // Starts a measuring pass over every task, in catalogue order; returns its generation.
    std::uint64_t measure();
    std::uint64_t generation() const { return generation_; }
    // Starts running the tasks at `indices`, one after another. False when a run is under way
    // already or the indices name no task.
    bool run(const std::vector<std::size_t>& indices);
    // Cancels every pass and run under way. Their ends are still reported.
    void cancel();

    bool isMeasuring() const { return passesUnderWay_ > 0; }
    bool isRunning() const { return running_; }
    bool isIdle() const { return !isMeasuring() && !isRunning(); }

signals:
    // A result of the newest pass; absent: the size cannot be told.
    void measured(std::size_t index, std::optional<std::int64_t> bytes);
    // The run is over, with the outcome of each task that ran, in the order they ran.
    void runFinished(const std::vector<TaskResult>& results);
    // Neither a pass nor a run is under way any more.
    void idle();

private:
    void endOfWork();

    std::vector<CleanupTask> tasks_;
    std::uint64_t generation_ = 0;
    int passesUnderWay_ = 0;
    bool running_ = false;
    CancelToken passCancel_;
    CancelToken runCancel_;
};
