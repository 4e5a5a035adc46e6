// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Spinner.h"

#include <QPainter>

namespace {
// Draws a turning wheel of spokes driven by a timer. startAnimation() and stopAnimation() switch
// the timer and the visibility together. Each tick moves step_ on by one spoke and asks for a
// repaint, and paintEvent() shades each spoke by how far it lies behind step_.
constexpr int kSpokes = 12;
constexpr int kTickMs = 83; // one turn per second
} // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(sizeHint());
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    // Hidden explicitly, so that showing the parent does not show the wheel as well.
    QWidget::setVisible(false);
}

void Spinner::startAnimation() {
    // A second start would otherwise set step_ back to 0 and make the wheel jump.
    if (timer_.isActive())
        return;
    step_ = 0;
    timer_.start();
    show();
}

void Spinner::stopAnimation() {
    timer_.stop();
    hide();
}

void Spinner::paintEvent(QPaintEvent*) {
    if (!timer_.isActive())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(side / 10.0);
    pen.setCapStyle(Qt::RoundCap);
    // The spoke at step_ is darkest; the ones behind it fade out.
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder from going negative: with step_ 2, spoke 5 has age 9
        // and an alpha of about 0.39. Ages 0 and 11 give 1.0 and 0.25.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor colour = pen.color();
        colour.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
