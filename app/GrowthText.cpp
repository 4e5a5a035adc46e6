// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GrowthText.h"

#include "Format.h"
#include "Text.h"

#include <QFile>
#include <QJsonObject>

#include <cmath>

namespace {

// Puts a growth report into words for display and into JSON for scripts. The small formatters for
// sizes, periods and paths feed growthRowText, which growthLines repeats for each folder, while
// biggestGrowerLine builds a shorter sentence from the same pieces. The period they name runs from
// report.since to report.newest, not up to the present.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

} // namespace

QString formatBytes(std::int64_t bytes) {
    // The absolute value lets a large loss read in GB as well.
    if (std::llabs(bytes) >= 1'000'000'000)
        return formatGB(gb(bytes));
    return L("%d MB")(static_cast<long long>(std::llround(static_cast<double>(bytes) / 1e6)));
}

// The steps run from short to long and divide downwards: 7199 s gives 119 minutes, 7200 s 2 hours,
// 71999 s 19 hours. Hours and days thus start at 2 and need no singular; zero or negative input
// reads as 1 minute.
QString growthSince(std::int64_t seconds) {
    if (seconds < 2 * kHour) {
        const long long minutes = std::max<std::int64_t>(1, seconds / 60);
        return minutes == 1 ? L("seit 1 Minute") : L("seit %d Minuten")(minutes);
    }
    if (seconds < 20 * kHour)
        return L("seit %d Stunden")(static_cast<long long>(seconds / kHour));
    if (seconds < 2 * kDay)
        return L("seit gestern");
    return L("seit %d Tagen")(static_cast<long long>(seconds / kDay));
}

QString homePathText(const QByteArray& path) {
    return path.isEmpty() ? QStringLiteral("~") : QStringLiteral("~/") + QFile::decodeName(path);
}

QString absoluteFolder(const QString& home, const QByteArray& path) {
    if (path.isEmpty())
        return home;
    // A home of "/" must not gain a second slash.
    return home + (home.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QFile::decodeName(path);
}

QString growthRowText(const FolderGrowth& folder, std::int64_t sinceSeconds) {
    return L("%@: +%@ %@, jetzt %@")(homePathText(folder.path), formatBytes(folder.change), growthSince(sinceSeconds),
                                     formatBytes(folder.bytesNow));
}

QString noComparisonText() {
    return L("Noch kein Vergleich: Halvory misst die Ordner, sobald der Speicher abnimmt.");
}

QString growthLines(const GrowthReport& report) {
    if (!report.compared)
        return noComparisonText() + QLatin1Char('\n');
    if (report.folders.empty())
        return L("Kein Ordner ist %@ gewachsen.")(growthSince(report.newest - report.since)) + QLatin1Char('\n');
    QString text;
    for (const FolderGrowth& folder : report.folders)
        text += growthRowText(folder, report.newest - report.since) + QLatin1Char('\n');
    return text;
}

QString biggestGrowerLine(const GrowthReport& report, std::int64_t now) {
    // A clock slightly behind the snapshot is tolerated: with newest at 100000, a now of 96400
    // still gives a line, 96399 none.
    if (!report.compared || report.folders.empty() || now - report.newest >= kDay || now < report.newest - kHour)
        return {};
    // Nothing is compared here, so the report has to list the biggest grower first.
    const FolderGrowth& top = report.folders.front();
    return L("Am stärksten gewachsen: %@ (+%@ %@)")(homePathText(top.path), formatBytes(top.change),
                                                    growthSince(report.newest - report.since));
}

QJsonArray growthJson(const GrowthReport& report, const QString& home) {
    QJsonArray rows;
    for (const FolderGrowth& folder : report.folders) {
        QJsonObject row;
        row.insert(QStringLiteral("path"), absoluteFolder(home, folder.path));
        row.insert(QStringLiteral("bytes_now"), static_cast<qint64>(folder.bytesNow));
        row.insert(QStringLiteral("bytes_change"), static_cast<qint64>(folder.change));
        rows.append(row);
    }
    return rows;
}
