// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QSystemTrayIcon>

class QMenu;

// Opens `menu` after a click on the tray icon that the tray host left to the program: a primary
// click (Trigger) always, a secondary one (Context) only when nothing has shown the menu yet, as
// hosts without a menu protocol of their own ask (swaybar). On Wayland a popup needs a window of
// ours to hang from, and a tray icon has none: there the menu's items are shown in a small
// frameless window of their own, which compositors float, and which closes on Escape, on a choice,
// or when another window takes the focus.
void showTrayMenu(QMenu* menu, QSystemTrayIcon::ActivationReason reason);
// That window, opened for `menu` (the Wayland form, on any platform); it deletes itself on close.
QWidget* showTrayMenuWindow(QMenu* menu);

// The same for a host that tells where the click was, as StatusNotifierItem hosts do with
// Activate and ContextMenu: `at` is in the screen's device pixels, and the menu opens there, kept
// on the screen. Some hosts send 0,0 for "unknown"; then the menu opens at the pointer. On Wayland
// a program cannot place a window, and the place is not used.
void showTrayMenuAt(QMenu* menu, QSystemTrayIcon::ActivationReason reason, QPoint at);
