// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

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
