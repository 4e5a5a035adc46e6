// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Forecast.h"

#include <QString>

#include <cstdint>

// The forecast in words, in the user's language.

// "weniger als 1 Stunde", "1 Stunde", "%d Stunden" below 48 hours, "%d Tagen" from 48 hours on;
// whole hours and days, rounded down.
QString forecastDuration(std::int64_t seconds);

// The menu row: "Prognose: Gelb in etwa 3 Tagen", "Prognose: kein Rückgang", "Prognose: noch zu
// wenig Daten".
QString forecastMenuText(const Forecast& forecast);
