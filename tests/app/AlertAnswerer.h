// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// Answers the next alert box (the modal widget, or a shown window named "alert") with the button
// at `index`, keeping what it showed; with `every`, each box that comes, keeping the last.
class AlertAnswerer : public QObject {
public:
    explicit AlertAnswerer(int index, bool every = false) : index_(index) {
        connect(&poll_, &QTimer::timeout, this, [this, every] {
            QWidget* box = QApplication::activeModalWidget();
            for (QWidget* window : QApplication::topLevelWidgets())
                if (!box && window->isVisible() && window->objectName() == QLatin1String("alert"))
                    box = window;
            if (!box)
                return;
            if (!every)
                poll_.stop();
            buttons.clear();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageText")))
                message = label->text();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("informativeText")))
                informative = label->text();
            for (int i = 0;; ++i) {
                auto* button = box->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(i));
                if (!button)
                    break;
                buttons << button->text();
            }
            answered = true;
            if (auto* button = box->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(index_)))
                button->click();
        });
        poll_.start(20);
    }

    bool answered = false;
    QString message;
    QString informative;
    QStringList buttons;

private:
    int index_;
    QTimer poll_;
};
