// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>

// The application icon: the icon theme's io.github.halvory.Halvory as installed, else the copy
// compiled into the program (a run from the build folder, a theme without it).
QIcon appIcon();
