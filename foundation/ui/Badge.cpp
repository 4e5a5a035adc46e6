// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Badge.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace {
// The badge's geometry, in points.
struct Geometry {
    qreal height = 18;
    qreal margin = 7; // at both ends
    qreal gap = 4;    // between the symbol and the text
    // Half the height, which makes both ends full semicircles; the two values have to change
    // together.
    qreal cornerRadius = 9;
    qreal symbolPointSize = 11;
};
constexpr Geometry kBadge;
} // namespace

QFont BadgeImage::textFont() {
    QFont font = QGuiApplication::font();
    // Points of the badge are logical pixels, as on the panels it is drawn for.
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

BadgeImage::BadgeImage(std::optional<QString> text, QColor fill, QColor ink)
    : text_(std::move(text)), fill_(fill), ink_(ink), font_(textFont()), symbol_(warningSymbol()) {
    // Without an icon the size is zero, so the symbol takes no width and paint() skips it.
    symbolSize_ = symbol_.icon.isNull() ? QSizeF(0, 0) : warningSymbolSize(kBadge.symbolPointSize);
    if (text_) {
        // Measured with the same font that paint() sets, so the pill fits the text it will hold.
        const QFontMetricsF metrics(font_);
        textSize_ = QSizeF(metrics.horizontalAdvance(*text_), metrics.height());
        textAscent_ = metrics.ascent();
        gap_ = kBadge.gap;
    }
}

QSizeF BadgeImage::size() const {
    // A text 30.2 wide with a symbol 12 wide gives 31 + 14 + 12 + 4 = 61.
    return QSizeF(std::ceil(textSize_.width()) + 2 * kBadge.margin + symbolSize_.width() + gap_, kBadge.height);
}

void BadgeImage::paint(QPainter& painter) const {
    // Paired with the restore at the end, so the caller's pen, brush, font and hints survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size()), kBadge.cornerRadius, kBadge.cornerRadius);

    if (!symbolSize_.isEmpty())
        paintTinted(painter, symbol_.icon,
                    QRectF(QPointF(kBadge.margin, (kBadge.height - symbolSize_.height()) / 2), symbolSize_), ink_);
    if (text_) {
        painter.setFont(font_);
        painter.setPen(ink_);
        // drawText() takes the baseline, not the top: a text 16 high with an ascent of 13 has its
        // top at 1 and its baseline at 14.
        const qreal top = (kBadge.height - textSize_.height()) / 2;
        painter.drawText(QPointF(kBadge.margin + symbolSize_.width() + gap_, top + textAscent_), *text_);
    }
    painter.restore();
}

QImage BadgeImage::toImage(qreal devicePixelRatio) const {
    const QSizeF points = size();
    // Rounded up so that no edge is cut off: 61 by 18 points at a ratio of 1.5 is 91.5 by 27,
    // hence 92 by 27 pixels.
    QImage image(int(std::ceil(points.width() * devicePixelRatio)), int(std::ceil(points.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens on the image, as it lets paint() keep drawing in
    // points.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, and the pill leaves the corners uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

BadgeImage badgeImage(const std::optional<QString>& text, const QColor& fill, const QColor& ink) {
    return BadgeImage(text, fill, ink);
}
