// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FolderGrowth.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <cstdint>

// The growth list in words, in the user's language, and for scripts.

// "12,3 GB" from 1 GB on, "450 MB" below.
QString formatBytes(std::int64_t bytes);

// "seit gestern" for 20 to 48 hours, "seit 5 Stunden", "seit 3 Tagen", "seit 10 Minuten".
QString growthSince(std::int64_t seconds);

// "~/Downloads/iso" for the home-relative path (the home itself is "~").
QString homePathText(const QByteArray& path);

// The absolute path of a home-relative one.
QString absoluteFolder(const QString& home, const QByteArray& path);

// "~/Downloads/iso: +12,3 GB seit gestern, jetzt 48,1 GB"
QString growthRowText(const FolderGrowth& folder, std::int64_t sinceSeconds);

// "Noch kein Vergleich: Halvory misst die Ordner, sobald der Speicher abnimmt."
QString noComparisonText();

// The lines of `halvory --growth`: one row per folder, "Kein Ordner ist gewachsen." when none grew,
// or noComparisonText().
QString growthLines(const GrowthReport& report);

// "Am stärksten gewachsen: ~/Downloads (+12,3 GB seit gestern)" for a warning's body, when the
// report names a grower and its newer snapshot is younger than a day at `now`; empty otherwise.
QString biggestGrowerLine(const GrowthReport& report, std::int64_t now);

// [{"path": "/home/me/Downloads", "bytes_now": ..., "bytes_change": ...}, ...]
QJsonArray growthJson(const GrowthReport& report, const QString& home);
