// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

class QWidget;

// Focus requests on X11 that carry the time of the user's action rather than the time of the
// last event Qt saw. A window manager that prevents focus stealing compares that time with the
// user's last action in the window that has the focus; where no window manager runs, the X server
// refuses a focus change older than the last one.

// True when the application runs on X11 (Qt's xcb platform).
bool onX11();

// Asks for the keyboard focus for the mapped `window` with `userTime` (an X server time, not 0):
// sets it as the window's _NET_WM_USER_TIME and sends _NET_ACTIVE_WINDOW with it, or, without a
// window manager that takes that, sets the input focus at that time. Nothing off X11.
void requestFocusAtUserTime(QWidget* window, quint32 userTime);
