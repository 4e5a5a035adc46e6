// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Symbols.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// The warning badge: a pill 18 points high in the fill colour holding the warning triangle and,
// when given, a text, both in the ink colour. Everything is measured when the badge is made;
// painting only draws, so it can be repeated at any resolution.
class BadgeImage {
public:
    BadgeImage(std::optional<QString> text, QColor fill, QColor ink);

    // Width = ceil(text width) + 14 + symbol width + gap (4 with a text, else 0); height 18.
    QSizeF size() const;
    // Draws the badge with its top left corner at the painter's origin, in points.
    void paint(QPainter& painter) const;
    // The badge as pixels at `devicePixelRatio` pixels per point.
    QImage toImage(qreal devicePixelRatio) const;

    const std::optional<QString>& text() const { return text_; }
    QString accessibleDescription() const { return symbol_.description; }
    // The font of the text: the system font, 12 points, semibold.
    static QFont textFont();

private:
    std::optional<QString> text_;
    QColor fill_;
    QColor ink_;
    QFont font_;
    Symbol symbol_;
    QSizeF symbolSize_;
    QSizeF textSize_{0, 0};
    qreal textAscent_ = 0;
    qreal gap_ = 0;
};

BadgeImage badgeImage(const std::optional<QString>& text, const QColor& fill, const QColor& ink);
