// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupWindowController.h"
#include "DiskSpace.h"
#include "ScriptedTask.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

// A volume probe that hands out scripted free-byte figures in turn (the last one repeats; an
// absent entry is a failing probe) and counts its calls.
class ScriptedProbe {
public:
    explicit ScriptedProbe(std::vector<std::optional<std::int64_t>> frees) : frees_(std::move(frees)) {}

    CleanupWindowController::Probe probe() {
        return [this]() -> std::optional<Capacity> {
            const std::size_t at = std::min(calls_++, frees_.size() - 1);
            if (!frees_[at])
                return std::nullopt;
            return Capacity{*frees_[at], 0, 500'000'000'000};
        };
    }
    std::size_t calls() const { return calls_; }

private:
    std::vector<std::optional<std::int64_t>> frees_;
    std::size_t calls_ = 0;
};

// The alert box the window shows, if one is shown now.
inline QDialog* shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("alert") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

// The one way the window tests answer alerts: each alert box that appears is read, the test may
// look at the moment it is shown, and then it is answered, by default with a click on its button
// of the role `answer`, or by `respond` as a keyboard would.
class AlertAnswerer : public QObject {
public:
    struct Seen {
        QString message;
        QString informative;
        QStringList buttons; // in the order of their roles: accept, reject, destructive, action
        QString defaultButton;
    };

    explicit AlertAnswerer(QDialogButtonBox::ButtonRole answer, std::function<void()> whileAsking = {})
        : AlertAnswerer([answer](QDialog* box) { clickButton(box, answer); }, std::move(whileAsking)) {}
    explicit AlertAnswerer(std::function<void(QDialog*)> respond, std::function<void()> whileAsking = {})
        : respond_(std::move(respond)), whileAsking_(std::move(whileAsking)) {
        connect(&timer_, &QTimer::timeout, this, &AlertAnswerer::look);
        timer_.start(10);
    }

    const std::vector<Seen>& seen() const { return seen_; }

    static void clickButton(QDialog* box, QDialogButtonBox::ButtonRole answer) {
        if (auto* buttons = box->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == answer) {
                    button->click();
                    return;
                }
            }
        }
        box->reject();
    }

private:
    void look() {
        QDialog* box = shownAlert();
        if (!box || box == current_)
            return;
        current_ = box;
        Seen what;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageText")))
            what.message = label->text();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("informativeText")))
            what.informative = label->text();
        if (auto* buttons = box->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : buttons->buttons()) {
                what.buttons << button->text();
                if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault())
                    what.defaultButton = push->text();
            }
        }
        seen_.push_back(what);
        if (whileAsking_)
            whileAsking_();
        respond_(box);
    }

    std::function<void(QDialog*)> respond_;
    std::function<void()> whileAsking_;
    QTimer timer_;
    QPointer<QDialog> current_;
    std::vector<Seen> seen_;
};

// The window's parts, found by their object names.
class WindowParts {
public:
    explicit WindowParts(const CleanupWindowController& controller) : window_(controller.window()) {}

    QWidget* window() const { return window_; }
    template <typename T = QWidget> T* part(const QString& name) const { return window_->findChild<T*>(name); }
    QCheckBox* checkbox(int i) const { return part<QCheckBox>(QStringLiteral("taskCheckbox%1").arg(i)); }
    QLabel* sizeLabel(int i) const { return part<QLabel>(QStringLiteral("sizeLabel%1").arg(i)); }
    QLabel* detailLabel(int i) const { return part<QLabel>(QStringLiteral("detailLabel%1").arg(i)); }
    QLabel* total() const { return part<QLabel>(QStringLiteral("totalLabel")); }
    QLabel* status() const { return part<QLabel>(QStringLiteral("statusLabel")); }
    QPushButton* runButton() const { return part<QPushButton>(QStringLiteral("runButton")); }
    QWidget* spinner() const { return part(QStringLiteral("spinner")); }

    QStringList sizeTexts() const {
        QStringList texts;
        for (int i = 0; sizeLabel(i); ++i)
            texts << sizeLabel(i)->text();
        return texts;
    }
    QList<bool> ticks() const {
        QList<bool> list;
        for (int i = 0; checkbox(i); ++i)
            list << checkbox(i)->isChecked();
        return list;
    }
    bool anyCheckboxEnabled() const {
        for (int i = 0; checkbox(i); ++i) {
            if (checkbox(i)->isEnabled())
                return true;
        }
        return false;
    }
    bool allCheckboxesEnabled() const {
        for (int i = 0; checkbox(i); ++i) {
            if (!checkbox(i)->isEnabled())
                return false;
        }
        return true;
    }

private:
    QWidget* window_;
};

// The run button's action, as the button or the Return key would send it (also when the button
// is disabled, to show that the action itself refuses).
inline void triggerRun(CleanupWindowController& controller) {
    controller.runCleanup();
}

// The set-up most window tests share: a window over the tasks of `script` with a probe handing
// out `frees`, its parts, and its signals as they came: `order` lists "finish" and "close".
class WindowRig {
public:
    explicit WindowRig(const Script& script, std::vector<std::optional<std::int64_t>> frees)
        : probe(std::move(frees)), controller(script.catalogue(), probe.probe()), parts(controller) {
        QObject::connect(&controller, &CleanupWindowController::finished, [this] {
            ++finishes;
            order << QStringLiteral("finish");
        });
        QObject::connect(&controller, &CleanupWindowController::closed, [this] {
            ++closes;
            order << QStringLiteral("close");
        });
    }
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    ScriptedProbe probe;
    CleanupWindowController controller;
    WindowParts parts;
    int finishes = 0;
    int closes = 0;
    QStringList order;
};
