// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupTask.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class FocusDwell;
class Spinner;

// The cleanup window's widgets: a row per task (its checkbox, size and detail), the status line,
// the selected total, the spinner and the run button. It shows what it is told and says what the
// user did (ticks, a run asked for, the window closed); what that means is its presenter's
// (CleanupWindowController). Its parts carry object names, which tests and screen readers go by.
//
// Return, and Space on the run button, press the button only once the window has held the
// keyboard focus for a second (FocusDwell), so that a key typed for another window does not; a
// click acts at once. The window keeps one size: maximising and full screen are undone.
class CleanupWindow : public QWidget {
    Q_OBJECT
public:
    explicit CleanupWindow(const std::vector<CleanupTask>& tasks);

    std::size_t rowCount() const { return checkboxes_.size(); }
    // The places of the ticked rows, in order.
    std::vector<std::size_t> tickedRows() const;
    // Whether Return and Space act now (see above).
    bool keysAct() const;

    // A row's size, on its label and in its checkbox's accessible name.
    void showSize(std::size_t row, const QString& text);
    void showTotal(const QString& text);
    void showStatus(const QString& text);
    void setRunEnabled(bool enabled);
    // A run begins (rows disabled, the spinner turns) or ends (rows enabled again, the keyboard
    // focus back where it was before, or on the first row).
    void showRunning(bool running);

signals:
    // A row was ticked or unticked.
    void ticksChanged();
    // The run button was pressed (a click, or a key once the focus has settled).
    void runRequested();
    // The window was closed; it is only hidden.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build(const std::vector<CleanupTask>& tasks);

    std::vector<QCheckBox*> checkboxes_;
    std::vector<QLabel*> sizeLabels_;
    std::vector<QString> titles_;
    QLabel* totalLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* runButton_ = nullptr;
    Spinner* spinner_ = nullptr;
    FocusDwell* keyDwell_ = nullptr;
    QPointer<QWidget> focusBeforeRun_; // given back when the run ends
};
