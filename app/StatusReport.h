// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DiskSpace.h"
#include "FolderGrowth.h"
#include "Forecast.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// What `halvory --status` prints: the state of the watched volume for people and for scripts.
struct StatusFigures {
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
    double yellowGB = 0;
    double redGB = 0;
    Forecast forecast;
};

// The figures for a check at `now` (Unix seconds): the volume's capacity, the thresholds, and the
// forecast from `history` (as readHistory gives it) with this check as the current one.
StatusFigures statusFigures(const Capacity& capacity, double yellowGB, double redGB,
                            std::span<const HistoryRow> history, std::int64_t now);

// The message, without a newline, when the watched volume at `volume` cannot be read.
QString statusUnreadableMessage(const QString& volume);

// "ok", "yellow" or "red", with the thresholds compared strictly.
QString statusLevelName(const StatusFigures& figures);

// One line for people: "84,4 GB frei von 271 GB · Gelb < 80,0 GB · Rot < 50,0 GB · Prognose: kein
// Rückgang", without a newline.
QString statusLine(const StatusFigures& figures);

// One JSON object on one line, with its newline, in the form a Waybar custom module reads:
// free_bytes, total_bytes, level, yellow_gb, red_gb, forecast_level ("yellow", "red", "full" or
// null), forecast_seconds (or null), text (whole GB free, as the tray shows it), tooltip, class,
// and growth (`growth`'s list with paths below `home`, as `--growth --json` gives it).
QByteArray statusJson(const StatusFigures& figures, const GrowthReport& growth = {}, const QString& home = {});
