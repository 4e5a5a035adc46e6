// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>

// Where GNOME Shell puts things on a 1280x800 screen at scale 1, for the tests on its X11 and
// Wayland sessions.

// The top bar's height.
inline constexpr int kBarHeight = 30;
// Right of the clock, left of the system menu: where the extension puts tray icons.
inline const QRect kTrayArea(800, 0, 1232 - 800, kBarHeight);
// Below that: where a menu of the icon opens (notification banners open further left).
inline const QRect kMenuArea(900, kBarHeight, 380, 800 - kBarHeight);
