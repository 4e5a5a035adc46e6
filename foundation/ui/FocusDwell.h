// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>

class QWidget;

// Whether a window has held the keyboard focus long enough for a key to act in it. A key that
// comes within `dwell` of the window gaining the focus was most likely typed for the window that
// had it before (browsers guard their permission prompts the same way). The time starts anew
// each time the window gains the focus. Main thread only.
class FocusDwell : public QObject {
public:
    explicit FocusDwell(QWidget* window, std::chrono::milliseconds dwell = std::chrono::seconds(1));

    // True while the window is active and has been for at least the dwell.
    bool held() const;
    std::chrono::milliseconds dwell() const { return dwell_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::chrono::milliseconds dwell_;
    QElapsedTimer since_; // invalid while the window is not active
};
