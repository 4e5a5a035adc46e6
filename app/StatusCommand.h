// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CommandLineOutcome.h"

// `halvory --status [--json]`: the watched volume's state, the thresholds from the user's
// preference file and the forecast from the history file, printed without writing anything.
CommandLineOutcome runStatusCommand(bool json);
