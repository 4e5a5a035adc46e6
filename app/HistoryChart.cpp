// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryChart.h"

#include "Format.h"
#include "Text.h"
#include "ui/FontScale.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// The locale's short date without the year: "17.12." reads "dd.MM", "12/17" reads "M/d".
QString dayMonthFormat() {
    QString format = appLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression year(QStringLiteral("[^dM]*y+[^dM]*"));
    format.remove(year);
    return format;
}

// A step of 1, 2 or 5 times a power of ten that gives about five lines up to `top`.
double niceStep(double top) {
    const double raw = std::max(top / 5.0, 1e-3);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * magnitude >= raw)
            return factor * magnitude;
    return 10.0 * magnitude;
}

QString gbLabel(double value, double step) {
    return appLocale().toString(value, 'f', step < 1.0 ? 1 : 0) + QStringLiteral(" GB");
}

// A legend entry: the line or dot, the gap to its text, the text, the gap to the next entry.
constexpr double kLegendTextOffset = 24;
constexpr double kLegendGap = 18;

double legendEntryWidth(const QFontMetricsF& metrics, const QString& label) {
    return kLegendTextOffset + metrics.horizontalAdvance(label) + kLegendGap;
}

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
}

QColor HistoryChart::yellowColor() {
    return QColor(0xd9, 0xa4, 0x00); // the badge's yellow, darkened to read on white
}
QColor HistoryChart::redColor() {
    return QColor(0xff, 0x3b, 0x30);
}
QColor HistoryChart::freeColor() {
    return QColor(0x1e, 0x6f, 0xd9);
}
QColor HistoryChart::cleanupColor() {
    return QColor(0x28, 0xa7, 0x45);
}

void HistoryChart::setData(HistoryChartData chartData) {
    data_ = std::move(chartData);
    updateGeometry(); // the GB labels' width may have changed
    update();
}

void HistoryChart::setRange(HistoryRange range) {
    range_ = range;
    update();
}

// At the default font the chart opens at 680 by 360; it grows with the font, and never gets
// narrower than its legend or than the time labels of the densest range side by side.
QSize HistoryChart::sizeHint() const {
    const QSize least = minimumSizeHint();
    return QSize(std::max(scaledToFont(680, font()), least.width()), scaledToFont(360, font()));
}

QSize HistoryChart::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    const double left = plotArea().left();
    const double right = 14;
    double legend = 0;
    for (const QString& label : QStringList{L("Freier Speicher"), L("Prognose"), L("Bereinigung durch Halvory")})
        legend += legendEntryWidth(metrics, label);
    // Every 3 hours over a day and the quarter after it: ten labels, a time or a date each.
    const QDateTime sample(QDate(2026, 12, 28), QTime(22, 0));
    const double label = std::max(metrics.horizontalAdvance(appLocale().toString(sample.time(), QLocale::ShortFormat)),
                                  metrics.horizontalAdvance(appLocale().toString(sample.date(), dayMonthFormat())));
    const double labels = 10 * (label + 8);
    const double width = std::max(left + legend - kLegendGap + 4, left + labels + right);
    return QSize(std::max(scaledToFont(360, font()), static_cast<int>(std::ceil(width))), scaledToFont(200, font()));
}

std::int64_t HistoryChart::spanSeconds() const {
    switch (range_) {
    case HistoryRange::day:
        return kDay;
    case HistoryRange::week:
        return 7 * kDay;
    case HistoryRange::month:
        break;
    }
    return 30 * kDay;
}

double HistoryChart::topGB() const {
    double top = std::max(data_.yellowGB, 1.0);
    const std::int64_t from = data_.now - spanSeconds();
    for (const HistoryRow& row : data_.rows)
        if (row.time >= from && row.time <= data_.now)
            top = std::max(top, gb(row.freeBytes));
    top *= 1.15;
    const double step = niceStep(top);
    return std::ceil(top / step) * step;
}

QRectF HistoryChart::plotArea() const {
    const QFontMetricsF metrics(font());
    const double step = niceStep(topGB());
    const double labelWidth = metrics.horizontalAdvance(gbLabel(topGB(), step));
    const double left = labelWidth + 14;
    const double top = metrics.height() * 1.8;
    const double bottom = metrics.height() * 1.6 + 6;
    return QRectF(left, top, std::max(10.0, width() - left - 14), std::max(10.0, height() - top - bottom));
}

// Yellow above its line and red (always the lower one) below its own, so that close thresholds
// never cover each other's label; a label that would leave the plot goes to the other side of its
// line, stays inside, and where the two would still meet the yellow one gives way upwards.
HistoryChart::ThresholdLabels HistoryChart::thresholdLabels() const {
    const QRectF plot = plotArea();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    const auto place = [&](double value, const QString& label, bool above) {
        const double y = positionOf(data_.now, value).y();
        const double width = metrics.horizontalAdvance(label);
        const double height = metrics.height();
        QRectF box(plot.right() - width - 4, above ? y - 3 - height : y + 3, width, height);
        if (box.top() < plot.top() || box.bottom() > plot.bottom())
            box.moveTop(above ? y + 3 : y - 3 - height);
        box.moveTop(std::clamp(box.top(), plot.top(), std::max(plot.top(), plot.bottom() - height)));
        return box;
    };
    ThresholdLabels labels{place(data_.yellowGB, L("Gelb"), true), place(data_.redGB, L("Rot"), false)};
    if (labels.yellow.intersects(labels.red)) {
        labels.yellow.moveBottom(labels.red.top() - 1);
        if (labels.yellow.top() < plot.top()) {
            labels.yellow.moveTop(plot.top());
            labels.red.moveTop(labels.yellow.bottom() + 1);
        }
    }
    return labels;
}

QPointF HistoryChart::positionOf(std::int64_t time, double freeGB) const {
    const QRectF plot = plotArea();
    const double span = static_cast<double>(spanSeconds());
    const double from = static_cast<double>(data_.now) - span;
    const double x = plot.left() + (static_cast<double>(time) - from) / (span * 1.25) * plot.width();
    const double y = plot.bottom() - freeGB / topGB() * plot.height();
    return QPointF(x, y);
}

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    const QFontMetricsF metrics(font());
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlphaF(0.12);
    const std::int64_t span = spanSeconds();
    const std::int64_t from = data_.now - span;
    const std::int64_t to = data_.now + span / 4;

    // GB lines and labels.
    const double top = topGB();
    const double step = niceStep(top);
    for (double value = 0; value <= top + step / 2; value += step) {
        const double y = positionOf(from, value).y();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(text);
        const QString label = gbLabel(value, step);
        painter.drawText(QPointF(plot.left() - 8 - metrics.horizontalAdvance(label), y + metrics.ascent() / 2 - 1),
                         label);
    }

    // Time lines and labels, at whole local hours or days.
    const bool hours = range_ == HistoryRange::day;
    const QString dayFormat = dayMonthFormat();
    QDateTime mark = QDateTime::fromSecsSinceEpoch(from);
    mark.setTime(QTime(hours ? mark.time().hour() : 0, 0));
    for (; mark.toSecsSinceEpoch() <= to; mark = hours ? mark.addSecs(kHour) : mark.addDays(1)) {
        const std::int64_t t = mark.toSecsSinceEpoch();
        if (t < from || t > to)
            continue;
        if (range_ == HistoryRange::day && mark.time().hour() % 3 != 0)
            continue;
        if (range_ == HistoryRange::month && mark.date().toJulianDay() % 5 != 0)
            continue;
        const double x = positionOf(t, 0).x();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QString label = range_ == HistoryRange::day && mark.time().hour() != 0
                                  ? appLocale().toString(mark.time(), QLocale::ShortFormat)
                                  : appLocale().toString(mark.date(), dayFormat);
        const double labelWidth = metrics.horizontalAdvance(label);
        if (x + labelWidth / 2 > width())
            continue; // no half a date at the right edge
        painter.setPen(text);
        painter.drawText(QPointF(x - labelWidth / 2, plot.bottom() + metrics.height() + 2), label);
    }
    painter.setPen(QPen(text, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    // Now: where the history ends and the forecast begins.
    const double nowX = positionOf(data_.now, 0).x();
    painter.setPen(QPen(grid.darker(), 1, Qt::DotLine));
    painter.drawLine(QPointF(nowX, plot.top()), QPointF(nowX, plot.bottom()));

    // The thresholds, labelled at the right end inside the plot (clear of both axes' labels).
    const ThresholdLabels labels = thresholdLabels();
    const auto threshold = [&](double value, const QColor& color, const QString& label, const QRectF& box) {
        const double y = positionOf(from, value).y();
        painter.setPen(QPen(color, 2));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QPointF(box.left(), box.top() + QFontMetricsF(bold).ascent()), label);
        painter.setFont(font());
    };
    threshold(data_.yellowGB, yellowColor(), L("Gelb"), labels.yellow);
    threshold(data_.redGB, redColor(), L("Rot"), labels.red);

    painter.save();
    painter.setClipRect(plot.adjusted(0, -2, 0, 2));
    // Free space over the range; the row just before it starts the line at the left edge.
    QPainterPath line;
    const auto first = std::lower_bound(data_.rows.begin(), data_.rows.end(), from,
                                        [](const HistoryRow& r, std::int64_t t) { return r.time < t; });
    const HistoryRow* last = nullptr;
    for (auto it = first == data_.rows.begin() ? first : first - 1; it != data_.rows.end(); ++it) {
        if (it->time > data_.now)
            break;
        const QPointF point = positionOf(it->time, gb(it->freeBytes));
        if (!last)
            line.moveTo(point);
        else
            line.lineTo(point);
        last = &*it;
    }
    painter.setPen(QPen(freeColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);

    // The forecast: on at its rate from the last check, down to nothing at most; level where
    // nothing falls.
    if (last && data_.forecast.kind != Forecast::Kind::notEnoughData) {
        const double rate = std::min(0.0, data_.forecast.bytesPerHour);
        const double startGB = gb(last->freeBytes);
        double endTime = static_cast<double>(to);
        double endGB = startGB + rate / 1e9 * (endTime - static_cast<double>(last->time)) / kHour;
        if (endGB < 0) {
            endTime = static_cast<double>(last->time) + startGB / (-rate / 1e9) * kHour;
            endGB = 0;
        }
        painter.setPen(QPen(freeColor(), 2, Qt::DashLine, Qt::FlatCap));
        painter.drawLine(positionOf(last->time, startGB), positionOf(static_cast<std::int64_t>(endTime), endGB));
    }

    // Halvory's cleanups: a mark on the line where each one's gain shows.
    painter.setPen(QPen(palette().color(QPalette::Base), 1.5));
    painter.setBrush(cleanupColor());
    for (auto it = first; it != data_.rows.end() && it->time <= data_.now; ++it)
        if (it->cleanup)
            painter.drawEllipse(positionOf(it->time, gb(it->freeBytes)), 5, 5);
    painter.restore();

    // The legend above the chart.
    double x = plot.left();
    const double y = metrics.ascent() + 4;
    const auto legend = [&](const QPen& pen, bool dot, const QString& label) {
        painter.setPen(pen);
        if (dot) {
            painter.setBrush(cleanupColor());
            painter.drawEllipse(QPointF(x + 9, y - metrics.ascent() / 3), 5, 5);
        } else {
            painter.drawLine(QPointF(x, y - metrics.ascent() / 3), QPointF(x + 18, y - metrics.ascent() / 3));
        }
        painter.setPen(text);
        painter.drawText(QPointF(x + kLegendTextOffset, y), label);
        x += legendEntryWidth(metrics, label);
    };
    legend(QPen(freeColor(), 2), false, L("Freier Speicher"));
    legend(QPen(freeColor(), 2, Qt::DashLine, Qt::FlatCap), false, L("Prognose"));
    legend(QPen(palette().color(QPalette::Base), 1.5), true, L("Bereinigung durch Halvory"));
}
