// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

// WCAG 2 relative luminance and contrast ratio of two opaque colours.
double relativeLuminance(QRgb colour);
double contrastRatio(QRgb a, QRgb b);

// How an icon reads against the panel around it, measured in a screenshot.
struct TrayLegibility {
    QRgb panel = 0;    // the most common colour in the strips left and right of the icon
    QRgb darkTone = 0; // the icon's darker and lighter ink (10th and 90th luminance percentile)
    QRgb lightTone = 0;
    double standOut = 0;     // the better of the two tones' contrast against the panel
    double toneContrast = 0; // the two tones against each other (the value on its plate)
    double outlineSpan = 0;  // width of what stands out by 3:1, as a share of the icon's width
    int iconPixels = 0;

    // The glyph stands out from the panel by 3:1 across the icon's width, and the value on its
    // plate by 3:1 as well (WCAG non-text contrast).
    bool legible() const { return standOut >= 3.0 && outlineSpan >= 0.7 && toneContrast >= 3.0; }
    QString describe() const;
};

// Measures the icon inside `box` of `shot`.
TrayLegibility measureTrayIcon(const QImage& shot, const QRect& box);

// The bounding box of the pixels within `area` of `shot` close to `colour`.
QRect boxOfColour(const QImage& shot, const QColor& colour, const QRect& area, int tolerance = 24);
