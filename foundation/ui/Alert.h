// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

// A modal message box: an icon, a message, an informative text, an optional extra widget, and
// buttons by their role in a QDialogButtonBox, which puts them in the desktop's order. A QDialog
// rather than a QMessageBox, which has no place for an extra widget such as the threshold fields.
// Return answers the accept button, or the reject button where a button destroys data for good;
// Escape and closing the box answer RejectRole. Timers keep firing while it is open.
class Alert {
public:
    enum class Icon { information, warning, critical };

    QString text;
    QString informativeText;
    Icon icon = Icon::warning;

    Alert() = default;
    // An alert that tells what went wrong, with one "OK" button.
    static Alert fromError(const QString& text, const QString& reason);

    void addButton(const QString& title, QDialogButtonBox::ButtonRole role) { buttons_.push_back({title, role}); }
    // The widget below the texts, owned by the caller: exec() borrows it and hands it back.
    void setExtraWidget(QWidget* widget) { extra_ = widget; }
    // The widget that has the keyboard focus when the box opens; none: the button Return answers.
    void setFocusWidget(QWidget* widget) { focus_ = widget; }

    // Brings the box to the front and waits for an answer: the role of the button chosen, or
    // RejectRole for Escape or closing. Without buttons it shows one "OK" (AcceptRole).
    QDialogButtonBox::ButtonRole exec();
    // While exec() runs: shows the current icon and texts in the open box and brings it to the
    // front again. Does nothing when the box is not open.
    void refresh();

private:
    struct Button {
        QString title;
        QDialogButtonBox::ButtonRole role;
    };
    std::vector<Button> buttons_;
    QPointer<QDialog> box_;
    QPointer<QWidget> extra_;
    QPointer<QWidget> focus_;
};
