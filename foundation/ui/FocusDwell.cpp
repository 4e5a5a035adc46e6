// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FocusDwell.h"

#include <QEvent>
#include <QWidget>

// Times how long a window has been active: an event filter starts the clock on activation and
// invalidates it on deactivation or hiding, and held() compares the elapsed time with the dwell.
FocusDwell::FocusDwell(QWidget* window, std::chrono::milliseconds dwell)
    : QObject(window), window_(window), dwell_(dwell) {
    window->installEventFilter(this);
    // An already active window gets no new activation event, so its time starts here.
    if (window->isActiveWindow())
        since_.start();
}

bool FocusDwell::held() const {
    return window_ && window_->isActiveWindow() && since_.isValid() &&
           std::chrono::milliseconds(since_.elapsed()) >= dwell_;
}

bool FocusDwell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::WindowActivate)
            since_.start();
        else if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)
            since_.invalidate();
    }
    return QObject::eventFilter(watched, event);
}
