// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QLabel>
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
    QStringList buttons; // by position, first = default
    QString focused;     // object name of the box's focus widget
};

// Reads the texts of an alert box.
inline SeenAlert readAlert(QWidget* box) {
    SeenAlert seen;
    seen.shown = true;
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageText")))
        seen.message = label->text();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("informativeText")))
        seen.informative = label->text();
    for (int i = 0;; ++i) {
        auto* button = box->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(i));
        if (!button)
            break;
        seen.buttons += button->text();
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

// Clicks the button at `position` (0 = the first, default button).
inline void clickAlertButton(QWidget* box, int position) {
    if (auto* button = box->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(position)))
        button->click();
}
