// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusReport.h"

#include "ForecastText.h"
#include "Format.h"
#include "GrowthText.h"
#include "Text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace {

// "%.0f" as printf rounds, never with a locale: the tray's number.
QString wholeNumber(double value) {
    // The largest double has 309 digits before the point, so 400 characters hold every finite
    // value with its sign.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

StatusFigures statusFigures(const Capacity& capacity, double yellowGB, double redGB,
                            std::span<const HistoryRow> history, std::int64_t now) {
    StatusFigures figures;
    figures.freeBytes = capacity.free;
    figures.totalBytes = capacity.total;
    figures.yellowGB = yellowGB;
    figures.redGB = redGB;
    // The current row takes the same capacity as the figures above, so forecast and printed free
    // space describe the same moment.
    figures.forecast = forecastFrom(history, HistoryRow{now, capacity.free, capacity.total, false}, yellowGB, redGB);
    return figures;
}

QString statusUnreadableMessage(const QString& volume) {
    return L("Der Speicherplatz von %@ kann nicht gelesen werden.")(volume);
}

QString statusLevelName(const StatusFigures& figures) {
    const double freeGB = gb(figures.freeBytes);
    // Red is asked first because free space below red is usually below yellow too: with 80 and 50,
    // 40 GB free must give red. Exactly 50 GB free is still yellow.
    if (figures.redGB > freeGB)
        return QStringLiteral("red");
    if (figures.yellowGB > freeGB)
        return QStringLiteral("yellow");
    return QStringLiteral("ok");
}

QString statusLine(const StatusFigures& figures) {
    return L("%@ frei von %@ · Gelb < %@ · Rot < %@ · %@")(formatGB(gb(figures.freeBytes)),
                                                           formatGB(gb(figures.totalBytes)), formatGB(figures.yellowGB),
                                                           formatGB(figures.redGB), forecastMenuText(figures.forecast));
}

QByteArray statusJson(const StatusFigures& figures, const GrowthReport& growth, const QString& home) {
    // Worked out once and written under both "level" and "class", so the two cannot differ.
    const QString level = statusLevelName(figures);
    const bool reaches = figures.forecast.kind == Forecast::Kind::reaches;
    // QJsonObject keeps its keys sorted, so the order of the inserts does not show in the output.
    QJsonObject object;
    // std::int64_t may be a plain long, which QJsonValue's constructors do not accept without
    // ambiguity; the cast picks the qint64 one.
    object.insert(QStringLiteral("free_bytes"), static_cast<qint64>(figures.freeBytes));
    object.insert(QStringLiteral("total_bytes"), static_cast<qint64>(figures.totalBytes));
    object.insert(QStringLiteral("level"), level);
    object.insert(QStringLiteral("yellow_gb"), figures.yellowGB);
    object.insert(QStringLiteral("red_gb"), figures.redGB);
    // Stays null unless the forecast reaches a level; the key is written either way, so scripts
    // can count on finding it.
    QJsonValue forecastLevel(QJsonValue::Null);
    if (reaches) {
        switch (figures.forecast.level) {
        case ForecastLevel::yellow:
            forecastLevel = QStringLiteral("yellow");
            break;
        case ForecastLevel::red:
            forecastLevel = QStringLiteral("red");
            break;
        case ForecastLevel::full:
            forecastLevel = QStringLiteral("full");
            break;
        }
    }
    object.insert(QStringLiteral("forecast_level"), forecastLevel);
    // Tied to the same condition as the level, so without a reached level both are null.
    object.insert(QStringLiteral("forecast_seconds"),
                  reaches ? QJsonValue(static_cast<qint64>(figures.forecast.seconds)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("text"), wholeNumber(gb(figures.freeBytes)));
    // The line break is escaped inside the JSON string, so the object still takes one line.
    object.insert(QStringLiteral("tooltip"), L("Halvory – %@ frei")(formatGB(gb(figures.freeBytes))) +
                                                 QLatin1Char('\n') + forecastMenuText(figures.forecast));
    object.insert(QStringLiteral("class"), level);
    object.insert(QStringLiteral("growth"), growthJson(growth, home));
    // The compact form ends without a newline, so the one that closes the line is added here.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
