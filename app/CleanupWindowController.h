// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupSession.h"
#include "CleanupWindow.h"
#include "DiskSpace.h"
#include "platform/ActivationToken.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The cleanup window's presenter: has its session (CleanupSession) measure the catalogue and
// shows the sizes, keeps the selected total in step with the ticks, has the session run the ticked
// tasks (asking first before anything permanent) and reports the free space won and the tasks that
// did not finish. Main thread only. The window (CleanupWindow) only shows; the session does the
// work.
class CleanupWindowController : public QObject {
    Q_OBJECT
public:
    // Free bytes of the home's volume, or absent.
    using Probe = std::function<std::optional<Capacity>()>;

    // Builds the window for a fresh catalogue and starts the first measuring pass. Shows nothing.
    CleanupWindowController();
    // The same for a given catalogue and free-space probe.
    explicit CleanupWindowController(
        std::vector<CleanupTask> tasks, Probe probe = [] { return diskSpace(); });
    ~CleanupWindowController() override;

    CleanupWindow* window() const { return window_.get(); }
    // Shows the window and brings it to the front with the keyboard focus, through `bringToFront`,
    // which spends `activationToken` (empty: none) on the focus.
    void showWindow(const QString& activationToken = QString(), const FrontBringer& bringToFront = bringWindowToFront);
    // Whether Return, and Space on the run button, start a run now: only once the window has held
    // the keyboard focus for a second, so that a key typed for another window does not.
    bool keysAct() const;
    // Whether a run is in progress.
    bool isBusy() const { return session_->isRunning(); }
    // The session behind the window: its catalogue, its passes and runs.
    CleanupSession& session() const { return *session_; }

public slots:
    // What the run button does: runs the ticked tasks, after one confirmation when any of them
    // destroys data for good. Nothing while a run is under way or nothing is ticked.
    void runCleanup();

signals:
    // After every finished run.
    void finished();
    // Once the window is closed (it is only hidden) and nothing of it is under way: at the close,
    // or, when a run or a measuring pass was still going, when the last of them ends (unless the
    // window was shown again meanwhile). Until then the owner keeps the controller, so that the
    // window opened again shows the run going on. A receiver that drops the controller must do so
    // with deleteLater(): the signal may come from inside the controller's own handling.
    void closed();

private:
    void measureAll();
    void applyMeasurement(std::size_t index, std::optional<std::int64_t> bytes);
    void updateTotal();
    void finishRun(const std::vector<TaskResult>& results);
    void closeWhenIdle();

    CleanupSession* session_; // a child of the controller
    const std::vector<CleanupTask>& tasks_;
    std::vector<std::optional<std::int64_t>> sizes_;
    std::optional<std::int64_t> freeBefore_; // of the run under way
    bool closePending_ = false;              // closed while work was under way; closed() waits for its end
    Probe probe_;
    std::unique_ptr<CleanupWindow> window_;
};
