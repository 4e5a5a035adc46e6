// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The user's home folder: $HOME when it holds an absolute path, else the password database's
// entry for this user; empty when neither has one. Taken once, safe against simultaneous first
// use. The preferences, the autostart entry and the cleanup tasks all build on it.
const QString& homeFolder();

// The XDG config folder: $XDG_CONFIG_HOME when it holds an absolute path (read at each call),
// else ".config" in the home folder; empty without a home folder.
QString configHome();

// The XDG state folder: $XDG_STATE_HOME when it holds an absolute path (read at each call), else
// ".local/state" in the home folder; empty without a home folder.
QString stateHome();
