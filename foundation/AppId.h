// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The reverse-DNS application id: the launcher, the icon name, the AppStream id, the
// notifications' desktop-entry hint and the session-bus name of the running instance.
inline constexpr char kAppId[] = "io.github.halvory.Halvory";
