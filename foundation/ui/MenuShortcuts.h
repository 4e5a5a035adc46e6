// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QMenu;

// Makes the shortcuts that `menu` shows next to its items (and those of its submenus) act while
// it is open: the menu closes and the item is chosen, as a click on it would. Qt matches the
// shortcuts of a popup menu's items only through a parent QMenuBar, so a tray menu shows them
// and ignores them otherwise. Items added later count too.
void acceptShortcutsWhileOpen(QMenu* menu);
