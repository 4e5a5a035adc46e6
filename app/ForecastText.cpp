// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForecastText.h"

#include "Text.h"

// Puts a forecast into words. forecastMenuText() first settles the kinds that have no time to name
// and otherwise joins the level with the text of forecastDuration(), which the early warning uses
// too.
QString forecastDuration(std::int64_t seconds) {
    const std::int64_t hours = std::max<std::int64_t>(0, seconds) / 3600;
    if (hours < 1)
        return L("weniger als 1 Stunde");
    if (hours == 1)
        return L("1 Stunde");
    // 47 hours and 59 minutes still read as 47 hours; 48 hours become 2 days.
    if (hours < 48)
        return L("%d Stunden")(static_cast<long long>(hours));
    return L("%d Tagen")(static_cast<long long>(hours / 24));
}

QString forecastMenuText(const Forecast& forecast) {
    switch (forecast.kind) {
    case Forecast::Kind::notEnoughData:
        return L("Prognose: noch zu wenig Daten");
    case Forecast::Kind::noDecline:
        return L("Prognose: kein Rückgang");
    case Forecast::Kind::reaches:
        break;
    }
    // Only Kind::reaches gets here, so there is a time to name.
    const QString duration = forecastDuration(forecast.seconds);
    switch (forecast.level) {
    case ForecastLevel::yellow:
        return L("Prognose: Gelb in etwa %@")(duration);
    case ForecastLevel::red:
        return L("Prognose: Rot in etwa %@")(duration);
    case ForecastLevel::full:
        break;
    }
    return L("Prognose: voll in etwa %@")(duration);
}
