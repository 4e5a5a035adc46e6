// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// A named symbol image with the text assistive technology reads for it.
struct Symbol {
    QIcon icon;
    QString description;
};

// The desktop theme's "drive-harddisk", or a drawn stand-in where the theme has none.
Symbol driveSymbol();
// The desktop theme's "dialog-warning", or a drawn stand-in where the theme has none.
Symbol warningSymbol();

// The box, in points, that the warning triangle takes at `pointSize`.
QSizeF warningSymbolSize(double pointSize);

// Paints `icon` into `rect` in the one colour `ink`, its alpha taken as the mask (as a template
// image is tinted), centred and keeping its aspect ratio. Sharp at the painter's resolution.
void paintTinted(QPainter& painter, const QIcon& icon, const QRectF& rect, const QColor& ink);
