// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CommandLineOutcome.h"
#include "FolderGrowth.h"

#include <QByteArray>
#include <QString>

// `halvory --growth [--json]`: measures the home's folders now, as the running program does
// (idle priority, the snapshot stored beside the history), and prints what grew since the
// snapshot it is compared with. Exits 1 when the home cannot be measured; a snapshot that cannot
// be stored is said on standard error and the list is still printed.
CommandLineOutcome runGrowthCommand(bool json);

// {"since": <unix seconds or null>, "growth": [...]}, with its newline.
QByteArray growthCommandJson(const GrowthReport& report, const QString& home);
