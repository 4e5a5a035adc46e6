// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress wheel. It is hidden while stopped (its place in a layout is
// kept, so nothing jumps) and paints and ticks only while it turns.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

    // Shows the wheel and starts turning it; does nothing when it already turns.
    void startAnimation();
    // Stops the wheel and hides it.
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};
