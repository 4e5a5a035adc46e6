// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Warning level; a higher raw value is a worse state.
enum class Level : int { ok = 0, yellow = 1, red = 2 };
