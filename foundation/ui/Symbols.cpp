// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Symbols.h"

#include "Text.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <cmath>

namespace {

// Supplies the drive and warning symbols and paints icons in a single colour. driveSymbol() and
// warningSymbol() pair a description with the icon theme's icon or, where the theme has none, with
// one that DrawnSymbolEngine draws. The engine takes a path in a unit box from unitPath() and
// stretches it to the proportions given by aspectOf(), so a shape's path and its aspect belong
// together. paintTinted() works with both kinds of icon, because it keeps only their coverage and
// replaces their colours.
enum class Shape { drive, warning };

// Width / height of each drawn shape's box.
qreal aspectOf(Shape shape) {
    return shape == Shape::warning ? 13.0 / 12.0 : 1.0;
}

// The shape in a unit box (0..1 on both axes), marks cut out so that it stays one colour.
QPainterPath unitPath(Shape shape) {
    QPainterPath path;
    if (shape == Shape::warning) {
        const qreal round = 0.12;
        QPainterPath triangle;
        // The corners are set in by half the stroke width, which the outline adds back: the base
        // lies at 0.92 and its stroke reaches 0.98.
        triangle.moveTo(0.5, 0.02 + round / 2);
        triangle.lineTo(1.0 - round / 2, 0.98 - round / 2);
        triangle.lineTo(round / 2, 0.98 - round / 2);
        triangle.closeSubpath();
        QPainterPathStroker stroker;
        stroker.setWidth(round);
        stroker.setJoinStyle(Qt::RoundJoin);
        // Joining the filled triangle with its round-joined outline is what rounds the corners.
        path = triangle.united(stroker.createStroke(triangle));

        QPainterPath mark;
        mark.addRoundedRect(QRectF(0.445, 0.33, 0.11, 0.36), 0.05, 0.05);
        mark.addEllipse(QPointF(0.5, 0.8), 0.068, 0.068);
        return path.subtracted(mark);
    }
    path.addRoundedRect(QRectF(0.04, 0.24, 0.92, 0.52), 0.12, 0.12);
    QPainterPath marks;
    marks.addRect(QRectF(0.04, 0.47, 0.92, 0.05));                   // the seam of the case
    marks.addRoundedRect(QRectF(0.14, 0.6, 0.42, 0.06), 0.03, 0.03); // a slot
    marks.addEllipse(QPointF(0.8, 0.63), 0.055, 0.055);              // the light
    return path.subtracted(marks);
}

// Draws a symbol as a black vector shape at whatever size and resolution it is asked for.
class DrawnSymbolEngine final : public QIconEngine {
public:
    explicit DrawnSymbolEngine(Shape shape) : shape_(shape) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal aspect = aspectOf(shape_);
        // Takes the full width first and falls back to the full height if that is too tall. For
        // the warning shape in 26 by 12, the width would need a height of 24, so the box becomes
        // 13 by 12, set in by 6.5 on the left.
        QSizeF box(rect.width(), rect.width() / aspect);
        if (box.height() > rect.height())
            box = QSizeF(rect.height() * aspect, rect.height());
        const QRectF target(
            QPointF(rect.x() + (rect.width() - box.width()) / 2, rect.y() + (rect.height() - box.height()) / 2), box);
        QTransform toTarget;
        // QTransform applies the later call first: a point is scaled, then moved, so (1, 1) lands
        // on the target's bottom right corner.
        toTarget.translate(target.x(), target.y());
        toTarget.scale(target.width(), target.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        painter->drawPath(toTarget.map(unitPath(shape_)));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        // Set only after painting, so that paint() works in the pixmap's own pixels. `size` counts
        // pixels here: 32 at scale 2 shows as 16 logical pixels.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new DrawnSymbolEngine(shape_); }
    QString key() const override { return QStringLiteral("halvory-drawn-symbol"); }

private:
    Shape shape_;
};

QIcon themeOrDrawn(const QString& name, Shape shape) {
    QIcon icon = QIcon::fromTheme(name);
    // The QIcon takes ownership of the engine.
    return icon.isNull() ? QIcon(new DrawnSymbolEngine(shape)) : icon;
}

} // namespace

Symbol driveSymbol() {
    return {themeOrDrawn(QStringLiteral("drive-harddisk"), Shape::drive), L("SSD-Speicher")};
}

Symbol warningSymbol() {
    return {themeOrDrawn(QStringLiteral("dialog-warning"), Shape::warning), L("Warnung")};
}

QSizeF warningSymbolSize(double pointSize) {
    // Gives 13 by 12 at 11 points and 26 by 24 at 22; rounding keeps both sides whole at sizes in
    // between.
    return QSizeF(std::round(pointSize * 13.0 / 11.0), std::round(pointSize * 12.0 / 11.0));
}

void paintTinted(QPainter& painter, const QIcon& icon, const QRectF& rect, const QColor& ink) {
    if (icon.isNull() || rect.isEmpty())
        return;
    const QTransform world = painter.combinedTransform();
    // hypot() measures the length of each transformed axis, so a rotated painter gives the same
    // scale as an upright one, and the longer axis decides.
    const qreal scale = (painter.device() ? painter.device()->devicePixelRatio() : 1.0) *
                        std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
    // At least one pixel each way, since a tiny rect must still give a valid image.
    const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))),
                       std::max(1, int(std::ceil(rect.height() * scale))));

    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter maskPainter(&mask);
    icon.paint(&maskPainter, QRect(QPoint(0, 0), pixels));
    // Keeps the alpha already in the mask and puts the ink in place of its colour, so a coloured
    // theme icon becomes a silhouette with its soft edges intact.
    maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    maskPainter.fillRect(mask.rect(), ink);
    // Painting must be finished before the mask is drawn from.
    maskPainter.end();

    painter.save();
    // The mask's size was rounded up to whole pixels, so drawing it into `rect` may resample it
    // slightly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, mask);
    painter.restore();
}
