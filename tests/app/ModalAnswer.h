// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// What a modal alert showed before the test answered it.
struct SeenAlert {
    bool shown = false;
    QString message;
    QString informative;
    QStringList buttons;   // in the order of their roles: accept, reject, destructive, action
    QString defaultButton; // the one Return answers
    QString focused;       // object name of the box's focus widget
};

// Reads the texts of an alert box.
inline SeenAlert readAlert(QWidget* box) {
    SeenAlert seen;
    seen.shown = true;
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageText")))
        seen.message = label->text();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("informativeText")))
        seen.informative = label->text();
    if (auto* buttons = box->findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons()) {
            seen.buttons += button->text();
            if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault())
                seen.defaultButton = push->text();
        }
    }
    // The widget that has (or gets, once the box is active) the keyboard focus.
    if (QWidget* focus = box->focusWidget())
        seen.focused = focus->objectName();
    return seen;
}

// Answers the next modal box that opens, from the event loop the box runs: `answer` gets the box
// once it is shown. Keeps looking until the returned object is destroyed.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* box = nextBox();
            if (!box)
                return;
            handled_ += box;
            ++answered;
            answer_(box);
        });
        timer_.start();
    }

    int answered = 0;

private:
    // The modal box on screen that has not been answered yet; alert boxes are found by name too.
    QWidget* nextBox() const {
        QWidgetList candidates{QApplication::activeModalWidget()};
        candidates += QApplication::topLevelWidgets();
        for (QWidget* box : candidates) {
            const bool isBox =
                box && (box == QApplication::activeModalWidget() || box->objectName() == QLatin1String("alert"));
            if (isBox && box->isVisible() && !handled_.contains(box))
                return box;
        }
        return nullptr;
    }

    std::function<void(QWidget*)> answer_;
    QList<QPointer<QWidget>> handled_;
    QTimer timer_;
};

// Clicks the alert's button of `role`.
inline void clickAlertButton(QWidget* box, QDialogButtonBox::ButtonRole role) {
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (!buttons)
        return;
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == role) {
            button->click();
            return;
        }
    }
}

// An answer for ModalAnswer: reads each alert into `seen` and closes it with its accept button.
inline std::function<void(QWidget*)> readAndAccept(QList<SeenAlert>& seen) {
    return [&seen](QWidget* box) {
        seen += readAlert(box);
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    };
}
