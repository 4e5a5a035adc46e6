// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DBusMenuTypes.h"

#include <QKeySequence>
#include <QString>
#include <QVariantMap>

class QAction;

// How a menu row reads over com.canonical.dbusmenu. Properties at their default (enabled, visible,
// a standard row) are left out, as hosts assume them.

// The properties of `action`'s row: label, enabled, visible, type, toggle-type and toggle-state,
// children-display and shortcut.
QVariantMap dbusMenuProperties(const QAction* action);

// Qt's "&" mnemonic as dbusmenu's "_"; a literal "_" doubled, "&&" a plain "&".
QString dbusMenuLabel(const QString& text);

// Each chord of `keys` as the key names libdbusmenu hosts parse (GDK's): the modifiers "Control",
// "Alt", "Shift", "Super", then the key ("comma", "period", "plus", "minus", "F5", "R").
DBusMenuShortcut dbusMenuShortcut(const QKeySequence& keys);
