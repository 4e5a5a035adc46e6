// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayLegibility.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Undoes the sRGB curve for one channel of 0 to 255, giving linear light from 0 to 1. Dark values
// take the straight piece: 10 is 0.039 after the division, so it yields about 0.003.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The largest gap in a single channel, not the sum, with alpha ignored: gaps of 4, 10 and 0 give
// 10.
int distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

double relativeLuminance(QRgb colour) {
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrastRatio(QRgb a, QRgb b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black, and max over min makes the argument order
    // irrelevant. Black against white is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString TrayLegibility::describe() const {
    return QStringLiteral("panel %1, tones %2 / %3, stands out %4:1 over %5 of the width, tones %6:1, %7 pixels")
        .arg(QColor(panel).name(), QColor(darkTone).name(), QColor(lightTone).name())
        .arg(standOut, 0, 'f', 2)
        .arg(outlineSpan, 0, 'f', 2)
        .arg(toneContrast, 0, 'f', 2)
        .arg(iconPixels);
}

TrayLegibility measureTrayIcon(const QImage& shot, const QRect& box) {
    TrayLegibility result;
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    // The panel next to the icon: strips 3 to 6 pixels to its left and right, its own rows.
    QHash<QRgb, int> counts;
    // Strip pixels off the screen are skipped, so an icon at the edge may be judged by one strip
    // alone.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (const int x0 : {box.left() - 6, box.right() + 3})
            for (int x = x0; x < x0 + 4; ++x)
                if (image.rect().contains(x, y))
                    ++counts[image.pixel(x, y) & 0xffffff];
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            // Counting masked the alpha out; it is put back here so that the panel is an opaque
            // colour.
            result.panel = it.key() | 0xff000000;
        }

    std::vector<QRgb> icon;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.rect().contains(x, y) && distance(image.pixel(x, y), result.panel) > 40)
                icon.push_back(image.pixel(x, y));
    result.iconPixels = int(icon.size());
    // Too few pixels for percentiles. The contrasts stay 0, so legible() is false, while the panel
    // and the pixel count are still reported.
    if (icon.size() < 10)
        return result;
    std::sort(icon.begin(), icon.end(), [](QRgb a, QRgb b) { return relativeLuminance(a) < relativeLuminance(b); });
    // With 200 pixels these are entries 20 and 180, so a few stray extremes don't set the tones.
    result.darkTone = icon[icon.size() / 10];
    result.lightTone = icon[icon.size() * 9 / 10];
    result.toneContrast = contrastRatio(result.darkTone, result.lightTone);
    const bool darkStandsOut =
        contrastRatio(result.darkTone, result.panel) >= contrastRatio(result.lightTone, result.panel);
    result.standOut = contrastRatio(darkStandsOut ? result.darkTone : result.lightTone, result.panel);

    // The bounds start inside out, so a side that no pixel reaches leaves right below left in a
    // box wider than one pixel.
    int left = box.right(), right = box.left(), iconLeft = box.right(), iconRight = box.left();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QRgb pixel = image.pixel(x, y);
            if (distance(pixel, result.panel) <= 40)
                continue;
            iconLeft = std::min(iconLeft, x);
            iconRight = std::max(iconRight, x);
            // Only pixels on the better tone's side of the panel count towards the span; contrast
            // alone would also let in the opposite tone.
            const bool onStandingSide = darkStandsOut ? relativeLuminance(pixel) < relativeLuminance(result.panel)
                                                      : relativeLuminance(pixel) > relativeLuminance(result.panel);
            if (onStandingSide && contrastRatio(pixel, result.panel) >= 3.0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // An icon from x 10 to 29 with standing pixels from 12 to 27 gives 16 / 20 = 0.8.
    if (right >= left && iconRight > iconLeft)
        result.outlineSpan = double(right - left + 1) / double(iconRight - iconLeft + 1);
    return result;
}

QRect boxOfColour(const QImage& shot, const QColor& colour, const QRect& area, int tolerance) {
    QRect box;
    // Clipping keeps pixel() inside the image. Without overlap or a match the result is a null
    // rectangle.
    const QRect within = area.intersected(shot.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (distance(shot.pixel(x, y), colour.rgb()) <= tolerance)
                box |= QRect(x, y, 1, 1);
    return box;
}
