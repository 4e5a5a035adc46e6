// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FontScale.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr qreal kDefaultPixelSize = 12; // 9 pt at 96 dpi

// The font's size in logical pixels; points are converted at the screen's logical resolution,
// which a scale factor leaves alone.
qreal pixelSizeOf(const QFont& font) {
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return font.pointSizeF() * dpi / 72.0;
}

} // namespace

qreal fontScale(const QFont& font) {
    const qreal pixels = pixelSizeOf(font);
    return pixels > 0 ? pixels / kDefaultPixelSize : 1.0;
}

int scaledToFont(int measure, const QFont& font) {
    return static_cast<int>(std::lround(measure * fontScale(font)));
}
