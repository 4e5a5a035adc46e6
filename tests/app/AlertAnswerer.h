// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// Answers the next alert box (the modal widget, or a shown window named "alert") with its button
// of `role`, keeping what it showed; with `every`, each box that comes, keeping the last.
class AlertAnswerer : public QObject {
public:
    explicit AlertAnswerer(QDialogButtonBox::ButtonRole role, bool every = false) : role_(role) {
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
            auto* buttonBox = box->findChild<QDialogButtonBox*>();
            const QList<QAbstractButton*> all = buttonBox ? buttonBox->buttons() : QList<QAbstractButton*>();
            for (QAbstractButton* button : all)
                buttons << button->text();
            answered = true;
            for (QAbstractButton* button : all) {
                if (buttonBox->buttonRole(button) == role_) {
                    button->click();
                    break;
                }
            }
        });
        poll_.start(20);
    }

    bool answered = false;
    QString message;
    QString informative;
    QStringList buttons; // in the order of their roles: accept, reject, destructive, action

private:
    QDialogButtonBox::ButtonRole role_;
    QTimer poll_;
};
