// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>

// The windows' measures are drawn for Qt's default interface font, 9 pt (12 px at 96 dpi). With
// another font they grow or shrink in proportion, so that text keeps the room it had.

// How much larger `font` is than that default font.
qreal fontScale(const QFont& font);
// `measure` (in logical pixels at the default font), for `font`.
int scaledToFont(int measure, const QFont& font);
