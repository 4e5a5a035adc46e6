// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Badge.h"

#include <QFontMetricsF>
#include <QtTest>

#include <cmath>
#include <optional>

namespace {

const QColor kYellow(0xff, 0xcc, 0x00);
const QColor kRed(0xff, 0x3b, 0x30);

// A pixel matches only when it is fully opaque and each channel is within the tolerance. With the
// default of 8 a red channel of 247 still matches 255, while a half-transparent edge pixel never
// does.
bool near(QRgb pixel, const QColor& colour, int tolerance = 8) {
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Pixels of `image` (device pixels) inside `points` (a rectangle in points) close to `colour`.
int countNear(const QImage& image, const QRectF& points, const QColor& colour) {
    const qreal dpr = image.devicePixelRatio();
    int count = 0;
    // The bounds are scaled and cut to whole pixels, the right and bottom ones being exclusive. At
    // 1.5 pixels per point, x 7..20 becomes columns 10 to 29. The rectangle must lie inside the
    // image, since pixel() accepts only valid coordinates.
    for (int y = int(points.top() * dpr); y < int(points.bottom() * dpr); ++y)
        for (int x = int(points.left() * dpr); x < int(points.right() * dpr); ++x)
            count += near(image.pixel(x, y), colour, 40) ? 1 : 0;
    return count;
}

} // namespace

// Sizes are checked in points and pictures in device pixels, so the painting tests multiply each
// position by the pixel ratio before they read a pixel.
class BadgeTest : public QObject {
    Q_OBJECT
private slots:
    void sizeFollowsTheTextAndTheSymbol_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("Without a text the badge holds the triangle between two margins") << std::optional<QString>();
        QTest::newRow("A value follows the triangle after a gap") << std::optional<QString>(QStringLiteral("46 GB"));
        QTest::newRow("A four-digit value widens the badge") << std::optional<QString>(QStringLiteral("1234 GB"));
        // An optional holding an empty string differs from an empty optional: the text adds no
        // width but the gap of 4 counts, giving 31 instead of 27.
        QTest::newRow("An empty text still takes the gap") << std::optional<QString>(QString());
    }
    void sizeFollowsTheTextAndTheSymbol() {
        QFETCH(std::optional<QString>, text);
        const BadgeImage badge = badgeImage(text, kYellow, Qt::black);
        const qreal symbolWidth = warningSymbolSize(11).width();
        QCOMPARE(symbolWidth, 13.0);
        // The 14 is the margin of 7 on both sides, so a badge without text is 14 + 13 = 27 points
        // wide.
        qreal expected = 14 + symbolWidth;
        // This asks whether a text was given, not whether it is empty. The advance is rounded up,
        // so the width stays a whole number of points whatever font is installed.
        if (text)
            expected += std::ceil(QFontMetricsF(BadgeImage::textFont()).horizontalAdvance(*text)) + 4;
        QCOMPARE(badge.size(), QSizeF(expected, 18));
    }

    void theTextFontIsTwelvePointSemibold() {
        const QFont font = BadgeImage::textFont();
        QCOMPARE(font.pixelSize(), 12);
        QCOMPARE(font.weight(), QFont::DemiBold);
    }

    void widerTextMakesAWiderBadge() {
        const qreal narrow = badgeImage(QStringLiteral("9 GB"), kRed, Qt::white).size().width();
        const qreal wide = badgeImage(QStringLiteral("999 GB"), kRed, Qt::white).size().width();
        QVERIFY(wide > narrow);
        // Again 14 for the margins and 13 for the triangle, without the gap.
        QCOMPARE(badgeImage(std::nullopt, kRed, Qt::white).size().width(), 27.0);
    }

    void paintsThePillTheSymbolAndTheText_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("A yellow badge at one pixel per point") << 1.0 << kYellow << QColor(Qt::black);
        QTest::newRow("A red badge at two pixels per point") << 2.0 << kRed << QColor(Qt::white);
        QTest::newRow("A yellow badge at one and a half pixels per point") << 1.5 << kYellow << QColor(Qt::black);
    }
    void paintsThePillTheSymbolAndTheText() {
        QFETCH(qreal, dpr);
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);
        const BadgeImage badge = badgeImage(QStringLiteral("46 GB"), fill, ink);
        const QImage image = badge.toImage(dpr);
        const QSizeF size = badge.size();
        // Rounding up keeps a fractional last column or row in the image. At 1.5 pixels per point
        // the height is exactly 27, but an odd width in points ends in a half pixel.
        QCOMPARE(image.size(), QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(18 * dpr))));
        QCOMPARE(image.devicePixelRatio(), dpr);

        // Corners lie outside the radius-9 pill; the middle of each round end is filled.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, 0)), 0);
        // Two points in from the left edge at mid-height, which is pixel (3, 13) at a ratio of
        // 1.5. The next check mirrors it from the right edge.
        QVERIFY(near(image.pixel(int(2 * dpr), int(9 * dpr)), fill));
        QVERIFY(near(image.pixel(image.width() - 1 - int(2 * dpr), int(9 * dpr)), fill));
        // The triangle in ink sits in its box at x 7..20, centred on the height.
        // Its exclamation mark is cut out, showing the fill.
        QVERIFY(near(image.pixel(int(13.5 * dpr), int(9 * dpr)), fill, 40));
        // The expected count grows with the area, hence the squared ratio: more than 30 pixels at
        // ratio 1 and more than 120 at ratio 2.
        QVERIFY(countNear(image, QRectF(7, 3, 13, 12), ink) > 30 * dpr * dpr);
        // The strip ends at x 6, one point short of the triangle's box, so softened edges of the
        // triangle cannot reach it.
        QCOMPARE(countNear(image, QRectF(0, 0, 6, 18), ink), 0);
        // The text follows after the gap, in ink.
        QVERIFY(countNear(image, QRectF(24, 2, size.width() - 24 - 7, 14), ink) > 20 * dpr * dpr);
        // The gap between triangle and text holds only the fill.
        QCOMPARE(countNear(image, QRectF(20.5, 6, 3, 6), ink), 0);
    }

    void aBadgeWithoutTextHoldsOnlyTheTriangle() {
        const BadgeImage badge = badgeImage(std::nullopt, kRed, Qt::white);
        const QImage image = badge.toImage(2.0);
        // 27 by 18 points at two pixels per point.
        QCOMPARE(image.size(), QSize(54, 36));
        QVERIFY(countNear(image, QRectF(7, 3, 13, 12), Qt::white) > 100);
        // The strip to the right of the triangle must hold no ink. Its transparent corners do not
        // count either, because near() demands full opacity.
        QCOMPARE(countNear(image, QRectF(21, 0, 6, 18), Qt::white), 0);
        // Device pixel (4, 18) is the point (2, 9), inside the round left end.
        QVERIFY(near(image.pixel(4, 18), kRed));
    }

    void paintingTwiceGivesTheSamePicture() {
        const BadgeImage badge = badgeImage(QStringLiteral("12 GB"), kYellow, Qt::black);
        // QImage compares by content, so painting must not change the badge or depend on an
        // earlier call.
        QCOMPARE(badge.toImage(2.0), badge.toImage(2.0));
    }

    void theTriangleIsDescribedForAssistiveTechnology() {
        QCOMPARE(badgeImage(std::nullopt, kRed, Qt::white).accessibleDescription(), QStringLiteral("Warnung"));
    }
};

// Measuring text with QFontMetricsF needs a GUI application, so the variant without one would not
// do here.
QTEST_MAIN(BadgeTest)
#include "tst_badge.moc"
