// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayIcon.h"

#include "Symbols.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Digits may be narrowed to this share of their natural width before they are made smaller.
constexpr qreal kMinimumNarrowing = 0.55;
// Width of the drive symbol's halo, as a share of the icon's side.
constexpr qreal kHaloShare = 0.07;

// Device pixels per logical pixel of what `painter` paints on.
qreal deviceScale(const QPainter& painter) {
    // These are the lengths the two unit axes have after the transform, so a rotation leaves the
    // result unchanged. The larger one counts when the axes are stretched unequally, so that
    // neither gets too few pixels.
    const QTransform world = painter.combinedTransform();
    return (painter.device() ? painter.device()->devicePixelRatio() : 1.0) *
           std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
}

// Fills `box` with `text` as large as it fits, centred, narrowing the glyphs before shrinking them.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(64); // a large outline, scaled down below, keeps the shapes exact
    font.setBold(true);
    QPainterPath path;
    path.addText(0, 0, font, text);
    // The bounds are those of the visible outline, not of the font's line height, so digits fill
    // the box without room for descenders.
    const QRectF bounds = path.boundingRect();
    // Text without an outline, such as an empty string, would make the divisions below divide by
    // zero.
    if (bounds.isEmpty() || box.isEmpty())
        return;
    qreal scaleY = box.height() / bounds.height();
    const qreal scaleX = std::min(scaleY, box.width() / bounds.width());
    // Example: an outline of 100 by 50 in a box of 20 by 20 gives scaleY 0.4 and scaleX 0.2. That
    // is below 0.4 * 0.55 = 0.22, so scaleY drops to 0.2 / 0.55 = 0.36 and the text is about 18
    // high.
    if (scaleX < scaleY * kMinimumNarrowing)
        scaleY = scaleX / kMinimumNarrowing;

    // Each call applies before the ones already made, so points are first centred on the origin,
    // then scaled, then moved to the middle of the box.
    QTransform fit;
    fit.translate(box.center().x(), box.center().y());
    fit.scale(scaleX, scaleY);
    fit.translate(-bounds.center().x(), -bounds.center().y());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(fit.map(path));
    painter.restore();
}

// What one icon shows. `fill` and `ink` matter only for a warning, since the drive takes its
// colours from the palette; an empty `number` selects the bare symbol.
struct Face {
    bool warning = false;
    QString number;
    QColor fill;
    QColor ink;
    std::optional<BadgeImage> wide;
};

// Paints a Face afresh for each request. `pixmap` and `scaledPixmap` both end in `paint`, which
// alone chooses between the wide badge, the warning and the drive.
class TrayIconEngine final : public QIconEngine {
public:
    explicit TrayIconEngine(Face face) : face_(std::move(face)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (rect.isEmpty())
            return;
        // Exactly twice the height is enough: 44 by 22 takes the badge, 43 by 22 the square form.
        if (face_.wide && rect.width() >= 2 * rect.height()) {
            paintWide(*painter, rect);
            return;
        }
        const qreal side = std::min(rect.width(), rect.height());
        // The square is centred along the longer side: in 30 by 22 it is 22 wide and starts 4 from
        // the left.
        const QRectF square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        if (face_.warning)
            paintWarning(*painter, square);
        else
            paintDrive(*painter, square);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; the picture is laid out for size / scale logical pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size);
        // Must be set before the painter is opened, so that `paint` works in logical coordinates.
        // The fill is needed as well, because a new pixmap's contents are undefined.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QSizeF logical = QSizeF(size) / scale;
        // QRect holds whole numbers: 33 pixels at scale 1.5 are laid out as 22, and 22 pixels
        // (14.67) as 15.
        paint(&painter, QRect(0, 0, qRound(logical.width()), qRound(logical.height())), mode, state);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    // The copy has a Face of its own, so icons that detach from each other share no state.
    QIconEngine* clone() const override { return new TrayIconEngine(face_); }
    QString key() const override { return QStringLiteral("halvory-tray"); }

private:
    void paintWarning(QPainter& painter, const QRectF& square) const {
        const qreal side = square.width();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face_.fill);
        painter.drawRoundedRect(square, side * 0.22, side * 0.22);
        painter.restore();
        if (!face_.number.isEmpty()) {
            const qreal margin = side * 0.09;
            // At side 22 the number gets a box of about 18 by 13.
            const QRectF box = square.adjusted(margin, side * 0.2, -margin, -side * 0.2);
            drawFitted(painter, box, face_.number, face_.ink);
        } else {
            const qreal inset = side * 0.16;
            paintTinted(painter, warningSymbol().icon, square.adjusted(inset, inset, -inset, -inset), face_.ink);
        }
    }

    // Tinted like a template image: the tray's text colour, the number cut out of a plate of it.
    // A halo in the window colour around it keeps it legible on a panel of either brightness.
    void paintDrive(QPainter& painter, const QRectF& square) const {
        // Read at each paint rather than stored, so a changed palette shows at the next painting.
        const QPalette palette = QGuiApplication::palette();
        const QColor ink = palette.color(QPalette::WindowText);
        const QColor paper = palette.color(QPalette::Window);
        const qreal scale = deviceScale(painter);
        // Rounded up so the edge is not cut off, and at least 1 so the images below are never
        // null.
        const QSize pixels(std::max(1, qCeil(square.width() * scale)), std::max(1, qCeil(square.height() * scale)));
        const qreal side = square.width();
        // The share falls below one logical pixel for sides under about 14, where the minimum
        // takes over; at side 22 the halo is 1.54.
        const qreal halo = std::max(1.0, side * kHaloShare);

        QImage glyph(pixels, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            QPainter layer(&glyph);
            // This layer is drawn in logical units, while the outline layer below stays in device
            // pixels; hence the halo's width is multiplied by `scale` there.
            layer.scale(scale, scale);
            // The drive symbol leaves a margin of its own, which the halo may take.
            const qreal inset = std::max(0.0, halo - side * 0.04);
            paintDriveGlyph(layer, QRectF(0, 0, side, side).adjusted(inset, inset, -inset, -inset), ink, paper);
        }
        QImage outline(pixels, QImage::Format_ARGB32_Premultiplied);
        outline.fill(Qt::transparent);
        {
            // The glyph's shape grown by the halo's width: stamped around a circle and inside it.
            QPainter layer(&outline);
            const qreal radius = halo * scale;
            constexpr int kSteps = 16;
            // The inner ring fills the gap that thin strokes would leave between themselves and
            // the outer stamps.
            for (const qreal r : {radius, radius * 0.5})
                for (int i = 0; i < kSteps; ++i) {
                    const qreal angle = 2 * M_PI * i / kSteps;
                    layer.drawImage(QPointF(r * std::cos(angle), r * std::sin(angle)), glyph);
                }
            // SourceIn keeps the alpha of the stamps and replaces their colour with `paper`. The
            // glyph has to follow in SourceOver, or it would be recoloured too.
            layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
            layer.fillRect(outline.rect(), paper);
            layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
            layer.drawImage(QPointF(0, 0), glyph);
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is derived from the rounded-up pixel count, not from `square`, so the image
        // is not squeezed: side 22 at scale 1.25 needs 27.5 pixels, gets 28, and is drawn 22.4
        // wide.
        painter.drawImage(QRectF(square.topLeft(), QSizeF(pixels) / scale), outline);
        painter.restore();
    }

    void paintDriveGlyph(QPainter& painter, const QRectF& square, const QColor& ink, const QColor& paper) const {
        const qreal side = square.width();
        const QIcon drive = driveSymbol().icon;
        if (face_.number.isEmpty()) {
            paintTinted(painter, drive, square, ink);
            return;
        }
        // Raised so that more of the drive shows above the plate, which is painted afterwards and
        // covers everything from 46% of the side down.
        paintTinted(painter, drive, square.translated(0, -side * 0.16), ink);
        const QRectF plate(square.x(), square.y() + side * 0.46, side, side * 0.54);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(plate, side * 0.14, side * 0.14);
        painter.restore();
        const qreal margin = side * 0.06;
        // The digits are painted in `paper`, not erased, so they contrast with the plate whatever
        // lies behind the icon. For side 20 the box is 17.6 by 7.2.
        drawFitted(painter, plate.adjusted(margin, side * 0.09, -margin, -side * 0.09), face_.number, paper);
    }

    void paintWide(QPainter& painter, const QRect& rect) const {
        // Requires `face_.wide` to hold a value, which `paint` checks before calling.
        const QSizeF badge = face_.wide->size();
        // The smaller ratio keeps the whole badge inside: 40 by 20 in a space of 60 by 22 scales
        // by 1.1 to 44 by 22, starting 8 from the left.
        const qreal scale = std::min(rect.height() / badge.height(), rect.width() / badge.width());
        painter.save();
        painter.translate(rect.x() + (rect.width() - badge.width() * scale) / 2,
                          rect.y() + (rect.height() - badge.height() * scale) / 2);
        painter.scale(scale, scale);
        face_.wide->paint(painter);
        painter.restore();
    }

    Face face_;
};

} // namespace

QIcon driveTrayIcon(const QString& number) {
    // The QIcon takes ownership of the engine. The colours stay unset because `paintDrive` never
    // reads them.
    return QIcon(new TrayIconEngine(Face{false, number, {}, {}, std::nullopt}));
}

QIcon warningTrayIcon(const QString& number, const QColor& fill, const QColor& ink, std::optional<BadgeImage> wide) {
    return QIcon(new TrayIconEngine(Face{true, number, fill, ink, std::move(wide)}));
}
