// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The images a window publishes as _NET_WM_ICON on X display `display` (what task bars, window
// lists and Alt+Tab show), read with Xlib; empty when it has none.
QList<QImage> windowIcons(const QString& display, unsigned long window);
