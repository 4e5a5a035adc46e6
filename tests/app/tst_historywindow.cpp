// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Format.h"
#include "HistoryWindow.h"
#include "Traces.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QTest>

using namespace traces;

namespace {

// Ten days of a fill of 5 GB a day with cleanups of 25 GB on two of them, now at 120 GB.
HistoryChartData sample() {
    HistoryChartData data;
    const std::int64_t start = kEnd - 10 * kDay;
    // The first cleanup lies 5 days and 14 hours before the end, outside a range of 24 hours,
    // while the second lies inside every range the window offers.
    const std::int64_t cleanups[] = {start + 4 * kDay + 10 * kHour, kEnd - 20 * kHour};
    data.rows = trace(10, [&](double t) {
        // The 50 taken off is what the two cleanups give back, so the curve ends where it should:
        // at `kEnd` it is 120 + 0 - 50 + 25 + 25 = 120. Just before the second cleanup it is 120 +
        // 4.17 - 50 + 25 = 99.17, and at that cleanup 124.17, the highest value of the sample.
        double freeGB = 120 + 5 * (double(kEnd) - t) / kDay - 50;
        for (std::int64_t at : cleanups)
            freeGB += t >= double(at) ? 25 : 0;
        return freeGB * GB;
    });
    // Marks one row per cleanup, the first at or after its time, which is also the first row to
    // include the extra 25 GB. This relies on the rows being in ascending order of time; without
    // the `break` every later row would be marked too.
    for (std::int64_t at : cleanups)
        for (HistoryRow& row : data.rows)
            if (row.time >= at) {
                row.cleanup = true;
                break;
            }
    // Taken from the last row and not from `kEnd`, so that "now" always coincides with a measured
    // point of the free line.
    data.now = data.rows.back().time;
    data.yellowGB = 80;
    data.redGB = 50;
    // The last row is passed separately as the current reading, so it is left out of the history.
    // The 80 and 50 repeat the thresholds set above and must change with them.
    data.forecast = forecastFrom(std::span(data.rows).first(data.rows.size() - 1), data.rows.back(), 80, 50);
    return data;
}

// How many pixels of row `y` are near `color`.
int pixelsOnRow(const QImage& image, int y, const QColor& color) {
    // Near means that the differences of the three channels add up to less than 40, which
    // tolerates some blending at a line's edge: 10 + 10 + 10 counts, 20 + 10 + 10 does not. The
    // whole width of the image is scanned, not just the plot.
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        count +=
            std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) <
            40;
    }
    return count;
}

bool anyPixelNear(const QImage& image, const QRect& area, const QColor& color) {
    // `QRect::bottom()` and `right()` are the last row and column inside the rectangle, hence
    // `<=`. An empty area has no pixels to visit and gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                40)
                return true;
        }
    return false;
}

} // namespace

// The "Verlauf" window, drawn offscreen: saved as a picture beside the build and checked for
// what it must show.
class TestHistoryWindow : public QObject {
    Q_OBJECT

private slots:
    void theWindowShowsRangesAndTheChart_data() {
        // The range travels as an int and is turned back into a `HistoryRange` in the test. The
        // row names also become file names there, so they have to differ.
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("button");
        QTest::newRow("24 hours") << int(HistoryRange::day) << "24 Stunden";
        QTest::newRow("7 days") << int(HistoryRange::week) << "7 Tage";
        QTest::newRow("30 days") << int(HistoryRange::month) << "30 Tage";
    }
    void theWindowShowsRangesAndTheChart() {
        QFETCH(int, range);
        QFETCH(QString, button);
        HistoryWindow window;
        const HistoryChartData data = sample();
        // The forecast checks further down need a falling line to look for, so a sample without
        // one should fail here and not as a missing pixel.
        QCOMPARE(data.forecast.kind, Forecast::Kind::reaches);
        window.setData(data);
        window.present();
        // The layout has to be settled before the chart's size and coordinates are read and the
        // window is grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Verlauf"));
        QCOMPARE(window.rangeButton(HistoryRange(range))->text(), button);
        window.rangeButton(HistoryRange(range))->click();
        QCOMPARE(window.chart()->range(), HistoryRange(range));
        QVERIFY(window.chart()->width() >= window.chart()->minimumSizeHint().width()); // sized by its layout

        // Grabbed after the click, so the picture shows the chosen range. It is saved before the
        // pixel checks, since a failing check leaves the function and the picture is then most
        // useful.
        const QImage image = window.grab().toImage();
        const QString folder = QStringLiteral(HALVORY_ARTIFACTS);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(image.save(
            folder + QStringLiteral("/history-window-%1.png").arg(QString(QTest::currentDataTag()).replace(' ', '-'))));

        // The chart's own coordinates, moved into the window's.
        const HistoryChart* chart = window.chart();
        const QPoint offset = chart->mapTo(&window, QPoint(0, 0));
        const QRectF plot = chart->plotArea().translated(offset);
        // Turns a time and a value in GB into a pixel of the grabbed image. Window coordinates and
        // image pixels coincide at a device pixel ratio of 1.
        const auto at = [&](std::int64_t t, double value) { return (chart->positionOf(t, value) + offset).toPoint(); };

        // The thresholds run across the whole plot, yellow above red.
        const int yellowY = at(data.now, 80).y(), redY = at(data.now, 50).y();
        QVERIFY(redY > yellowY);
        QVERIFY(pixelsOnRow(image, yellowY, HistoryChart::yellowColor()) > plot.width() * 0.6);
        QVERIFY(pixelsOnRow(image, redY, HistoryChart::redColor()) > plot.width() * 0.6);
        // The free line ends at the current check; the forecast goes on beyond it, lower, dashed.
        const double freeNow = gb(data.rows.back().freeBytes);
        QVERIFY(
            anyPixelNear(image, QRect(at(data.now, freeNow) - QPoint(3, 3), QSize(7, 7)), HistoryChart::freeColor()));
        // The length of time each range covers, needed to pick moments that are visible in it.
        const std::int64_t span = range == int(HistoryRange::day)    ? kDay
                                  : range == int(HistoryRange::week) ? 7 * kDay
                                                                     : 30 * kDay;
        // Looks at the first row at or after two moments, half and about a quarter of the span
        // back. For 30 days the first moment is 15 days ago, before the ten days of data, so the
        // search gives the oldest row. It cannot run off the end, as both moments lie before the
        // last row.
        for (const std::int64_t t : {data.now - span / 2, data.now - span / 4 + 1000}) {
            const HistoryRow& r =
                *std::lower_bound(data.rows.begin(), data.rows.end(), t,
                                  [](const HistoryRow& row, std::int64_t time) { return row.time < time; });
            QVERIFY2(anyPixelNear(image, QRect(at(r.time, gb(r.freeBytes)) - QPoint(2, 2), QSize(5, 5)),
                                  HistoryChart::freeColor()),
                     "the free line within the range");
        }
        // Far enough ahead to be clear of the current point, yet still within what the chosen
        // range shows of the future.
        const std::int64_t later = data.now + (range == int(HistoryRange::day) ? 4 * kHour : 30 * kHour);
        // The rate is negative while space shrinks, so it is added. At minus 5 GB a day, 30 hours
        // ahead means 6.25 GB less than now.
        const double laterGB = freeNow + data.forecast.bytesPerHour / 1e9 * double(later - data.now) / kHour;
        // The square is 9 pixels wide so that a dash is found even when the point itself falls
        // into a gap.
        QVERIFY(anyPixelNear(image, QRect(at(later, laterGB) - QPoint(4, 4), QSize(9, 9)), HistoryChart::freeColor()));
        int gaps = 0; // dashes leave gaps along the forecast
        // Single pixels are tested here, as a larger area would bridge the gaps. Starting an hour
        // after the current check keeps away from the end of the solid line.
        for (std::int64_t t = data.now + kHour; t < later; t += 600)
            gaps += !anyPixelNear(
                image,
                QRect(at(t, freeNow + data.forecast.bytesPerHour / 1e9 * double(t - data.now) / kHour), QSize(1, 1)),
                HistoryChart::freeColor());
        QVERIFY(gaps > 0);
        // The cleanup 20 hours ago is marked in every range.
        const HistoryRow cleanup =
            *std::find_if(data.rows.rbegin(), data.rows.rend(), [](const HistoryRow& r) { return r.cleanup; });
        // The search ran from the back, so this is the newer of the two cleanups.
        QVERIFY(anyPixelNear(image, QRect(at(cleanup.time, gb(cleanup.freeBytes)) - QPoint(2, 2), QSize(5, 5)),
                             HistoryChart::cleanupColor()));
    }

    // A threshold's label stays in the plot and readable wherever its line lies: near the date
    // axis, near the top, or close to the other threshold.
    void theThresholdLabelsStayInsideThePlot_data() {
        QTest::addColumn<double>("yellowGB");
        QTest::addColumn<double>("redGB");
        QTest::newRow("red at 1 GB, just above the dates") << 80.0 << 1.0;
        QTest::newRow("red at 0 GB, on the date axis") << 80.0 << 0.0;
        QTest::newRow("both near the dates, close together") << 2.0 << 1.0;
        // Both values lie above the sample's highest free space, so here the thresholds and not
        // the curve sit at the top.
        QTest::newRow("both high, close together") << 139.0 << 138.0;
        QTest::newRow("far apart, as by default") << 80.0 << 50.0;
    }
    void theThresholdLabelsStayInsideThePlot() {
        QFETCH(double, yellowGB);
        QFETCH(double, redGB);
        HistoryWindow window;
        HistoryChartData data = sample();
        // Only the threshold lines move; the rows and the forecast stay as `sample()` made them.
        // Both values must be set before `setData()` hands the data to the window.
        data.yellowGB = yellowGB;
        data.redGB = redGB;
        window.setData(data);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        const QString folder = QStringLiteral(HALVORY_ARTIFACTS);
        QVERIFY(QDir().mkpath(folder));
        // Blanks become dashes and commas go, so "red at 0 GB, on the date axis" is saved as
        // history-labels-red-at-0-GB-on-the-date-axis.png.
        QVERIFY(image.save(folder + QStringLiteral("/history-labels-%1.png")
                                        .arg(QString(QTest::currentDataTag()).replace(' ', '-').remove(','))));

        const HistoryChart* chart = window.chart();
        const QPoint offset = chart->mapTo(&window, QPoint(0, 0));
        // Plot and labels are both compared in the chart's own coordinates; `offset` is added only
        // where pixels of the window's picture are read.
        const QRectF plot = chart->plotArea();
        const HistoryChart::ThresholdLabels labels = chart->thresholdLabels();
        for (const QRectF& label : {labels.yellow, labels.red})
            QVERIFY2(plot.contains(label), qPrintable(QStringLiteral("label at %1,%2 %3x%4, plot down to %5")
                                                          .arg(label.x())
                                                          .arg(label.y())
                                                          .arg(label.width())
                                                          .arg(label.height())
                                                          .arg(plot.bottom())));
        QVERIFY(!labels.yellow.intersects(labels.red));
        // Written where they are said to be, and nothing of theirs below the axis, where the dates are.
        QVERIFY(anyPixelNear(image, labels.yellow.translated(offset).toRect(), HistoryChart::yellowColor()));
        QVERIFY(anyPixelNear(image, labels.red.translated(offset).toRect(), HistoryChart::redColor()));
        // Starts two pixels below the rounded-up edge of the plot, so a bottom at 300.4 gives 303.
        // The margin keeps a threshold line drawn on the axis itself, as with red at 0 GB, out of
        // the area.
        const QRect belowAxis =
            QRect(QPoint(0, int(std::ceil(plot.bottom())) + 2), chart->rect().bottomRight()).translated(offset);
        QVERIFY(!anyPixelNear(image, belowAxis, HistoryChart::redColor()));
        QVERIFY(!anyPixelNear(image, belowAxis, HistoryChart::yellowColor()));
    }
};

// The moc output is included below because the class with `Q_OBJECT` is defined in this source
// file and not in a header.
QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
