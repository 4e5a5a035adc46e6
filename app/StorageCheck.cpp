#include "AppDelegate.h"

#include "Format.h"
#include "Settings.h"
#include "Text.h"
#include "ui/Badge.h"
#include "ui/TrayIcon.h"

#include <QColor>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace {

// Badge colours: the status bar's yellow and red with black and white ink.
const QColor kYellowFill(0xff, 0xcc, 0x00);
const QColor kRedFill(0xff, 0x3b, 0x30);

// The check interval comes from a file anyone can edit. Below a minute a check would run almost
// without pause, beyond a day the timer cannot count; what is not a number gets the default.
constexpr double kShortestMinutes = 1.0;
constexpr double kLongestMinutes = 24.0 * 60.0;
constexpr double kDefaultMinutes = 5.0;

double usableIntervalMinutes(double stored) {
    if (std::isnan(stored))
        return kDefaultMinutes;
    return std::clamp(stored, kShortestMinutes, kLongestMinutes);
}

// "%.0f" as printf rounds (the exact binary value, halves to even), never with a locale.
QString wholeNumber(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Thresholds are read afresh; free space equal to a threshold is not below it.
Level classify(double freeGB) {
    if (Settings::redGB() > freeGB)
        return Level::red;
    if (Settings::yellowGB() > freeGB)
        return Level::yellow;
    return Level::ok;
}

// Tool tip and icon of the tray item for a completed check.
void showStatus(QSystemTrayIcon& item, Level level, double freeGB) {
    item.setToolTip(L("Halvory – %@ frei")(formatGB(freeGB)));
    // Whole gigabytes without a locale, as the status bar has always shown them.
    const bool showValue = Settings::showInMenuBar();
    const QString number = showValue ? wholeNumber(freeGB) : QString();
    if (level == Level::ok) {
        item.setIcon(driveTrayIcon(number));
        return;
    }
    const QColor fill = level == Level::red ? kRedFill : kYellowFill;
    const QColor ink = level == Level::red ? QColor(Qt::white) : QColor(Qt::black);
    const std::optional<QString> valueText =
        showValue ? std::optional<QString>(wholeNumber(freeGB) + QStringLiteral(" GB")) : std::nullopt;
    item.setIcon(warningTrayIcon(number, fill, ink, badgeImage(valueText, fill, ink)));
}

} // namespace

void AppDelegate::checkNow() {
    const std::optional<Capacity> capacity = services_.probe ? services_.probe() : std::nullopt;
    if (!capacity)
        return;
    const double freeGB = gb(capacity->free);
    const double totalGB = gb(capacity->total);
    const Level level = classify(freeGB);

    if (statusItem)
        showStatus(*statusItem, level, freeGB);
    // The volume is named where it is not the root (a /home of its own).
    const QString volume = services_.volume ? services_.volume() : QString();
    if (volume.isEmpty() || volume == QLatin1String("/"))
        infoItem->setText(L("Frei: %@ von %@")(formatGB(freeGB), formatGB(totalGB)));
    else
        infoItem->setText(L("Frei auf %@: %@ von %@")(volume, formatGB(freeGB), formatGB(totalGB)));
    purgeableItem->setText(L("Zusätzlich bereinigbar: %@")(formatGB(gb(capacity->purgeable))));

    // Warn when the level got worse, or as a reminder when a warning level outlasted the interval.
    const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
    bool warn = static_cast<int>(lastLevel) < static_cast<int>(level);
    if (!warn && level == Level::ok) {
        lastNotified = distantPast();
    } else if (!warn) {
        warn = static_cast<double>(lastNotified.msecsTo(now)) / 1000.0 > reminderInterval;
    }
    if (warn) {
        notify(level, freeGB);
        lastNotified = now;
    }
    lastLevel = level;
}

// Replaces the periodic check; the first one comes a full interval from now.
void AppDelegate::scheduleTimer() {
    if (timer) {
        timer->stop();
        // Not deleted on the spot: this may run from inside a slot of that timer's own signal.
        timer->setParent(this);
        timer.release()->deleteLater();
    }
    const double minutes = usableIntervalMinutes(Settings::intervalMinutes());
    timer = std::make_unique<QTimer>();
    // Whole-second accuracy lets the system bundle wake-ups; late by far less than a fifth.
    timer->setTimerType(Qt::VeryCoarseTimer);
    timer->setInterval(std::chrono::milliseconds(std::llround(minutes * 60'000.0)));
    connect(timer.get(), &QTimer::timeout, this, &AppDelegate::checkNow);
    timer->start();
}
