// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Qt gives a plain QWidget shown as a window the role of a client area, which AT-SPI calls a
// "filler"; screen readers look for a frame to say which window came up. Installs a factory that
// gives such windows the window role. Call once, after the application object exists.
void installWindowAccessibility();
