// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupSession.h"
#include "DiskSpace.h"
#include "platform/ActivationToken.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class FocusDwell;
class Spinner;

// The cleanup window: lists the catalogue, shows what its session (CleanupSession) measures, keeps
// the selected total in step with the ticks, has the session run the ticked tasks (asking first
// before anything permanent) and reports the free space won and the tasks that did not finish.
// Main thread only. It only shows what the session reports; the session does the work.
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

    // Invoked after every finished run, on the main thread.
    std::function<void()> onFinish;
    // Invoked once the window is closed (it is only hidden) and nothing of it is under way: at
    // the close, or, when a run or a measuring pass was still going, when the last of them ends
    // (unless the window was shown again meanwhile). Until then the owner keeps the controller,
    // so that the window opened again shows the run going on. The controller may be inside its
    // own handling then: an owner that drops it must do so with deleteLater().
    std::function<void()> onClose;

    QWidget* window() const { return window_.get(); }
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // The actions of the checkboxes and of the run button (and Return).
    void updateTotal();
    void runCleanup();

private:
    void buildUI();
    void measureAll();
    void applyMeasurement(std::size_t index, std::optional<std::int64_t> bytes);
    void showSize(std::size_t index, const QString& text);
    void finishRun(const std::vector<TaskResult>& results);
    std::vector<std::size_t> tickedIndices() const;
    void publishTexts() const;
    void closeWhenIdle();

    CleanupSession* session_; // a child of the controller
    const std::vector<CleanupTask>& tasks;
    std::vector<QCheckBox*> checkboxes;
    std::vector<QLabel*> sizeLabels;
    std::vector<std::optional<std::int64_t>> sizes;
    QLabel* totalLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* runButton = nullptr;
    Spinner* spinner = nullptr;
    FocusDwell* keyDwell_ = nullptr;
    std::optional<std::int64_t> freeBefore_; // of the run under way
    QPointer<QWidget> focusBeforeRun_;       // given back when the run ends
    int runsStarted_ = 0;                    // told to end-to-end tests only
    bool closePending_ = false;              // closed while work was under way; onClose waits for its end

    Probe probe_;
    QString textsFile_;
    std::unique_ptr<QWidget> window_; // owns every widget above
};
