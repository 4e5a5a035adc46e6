// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// Answers of runModal(): the buttons by position, first = 1000; Escape or closing the box = 0.
constexpr int kAlertFirstButton = 1000;
constexpr int kAlertSecondButton = 1001;
constexpr int kAlertCancelled = 0;

// A modal alert: message, informative text, optional accessory widget, buttons added in order
// (the first placed rightmost, as desktop dialogs do), the first one answering Return unless
// another is chosen. Timers keep firing while it runs.
class Alert {
public:
    QString messageText;
    QString informativeText;
    AlertStyle style = AlertStyle::warning;
    // The button that Return answers, by position. A question before something that cannot be
    // undone makes its harmless answer the default.
    int defaultButton = 0;

    Alert() = default;
    // An alert that tells what went wrong, with one "OK" button.
    static Alert fromError(const QString& message, const QString& reason);

    void addButton(const QString& title) { buttons_ += title; }
    const QStringList& buttons() const { return buttons_; }
    // The accessory is owned by the caller until runModal() reparents it into the box.
    void setAccessoryView(QWidget* view) { accessory_ = view; }
    void setInitialFirstResponder(QWidget* view) { firstResponder_ = view; }

    // Brings the box to the front and runs it; without buttons it shows one "OK".
    int runModal();
    // While runModal() runs: shows the current style and texts in the open box and brings it to
    // the front again. Does nothing when the box is not open.
    void refresh();

private:
    QPointer<QDialog> box_;
    QStringList buttons_;
    QPointer<QWidget> accessory_;
    QPointer<QWidget> firstResponder_;
};
