// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Badge.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

// Tray icons in the square form tray hosts give every item (a wide badge would shrink there until
// its text is unreadable). They are painted on demand for any size and device pixel ratio; a
// number of up to four digits stays legible from 22 pixels on.

// The drive symbol in the tray's text colour (a template image); a non-empty `number` is drawn
// large across the symbol's lower part.
QIcon driveTrayIcon(const QString& number);

// A rounded square in `fill` holding `number` in `ink`, or the warning triangle in `ink` when
// `number` is empty. A host that offers more than twice the height in width gets `wide` instead.
QIcon warningTrayIcon(const QString& number, const QColor& fill, const QColor& ink,
                      std::optional<BadgeImage> wide = std::nullopt);
