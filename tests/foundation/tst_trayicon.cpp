// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Symbols.h"
#include "ui/TrayIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QtTest>

namespace {

// Renders the icons from warningTrayIcon() and driveTrayIcon() into images and judges them by
// their pixels instead of comparing them with stored pictures. An icon and a slot size go through
// render(), and the helpers beside it then find the box a colour covers, count its pixels or count
// where two pictures differ. Colours match within a tolerance, since antialiasing and font
// rendering blur edges. Tests with several cases take their rows from the `_data` slot that QtTest
// pairs with them by name.
const QColor kYellow(0xff, 0xcc, 0x00);
const QColor kRed(0xff, 0x3b, 0x30);

// Alpha must exceed 200, so a transparent pixel matches nothing, not even black. Each channel is
// compared alone: with the default 60, yellow takes a green of 144 and up and red one of 119 and
// below, so no pixel counts as both.
bool near(QRgb pixel, const QColor& colour, int tolerance = 60) {
    return qAlpha(pixel) > 200 && std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The bounding box of the pixels close to `colour`, in device pixels.
QRect boxOf(const QImage& image, const QColor& colour, const QRect& within = QRect()) {
    // A null `within` means the whole image; any other area must lie inside it, since pixel()
    // needs valid coordinates.
    const QRect area = within.isNull() ? image.rect() : within;
    // Starts as a null rectangle, and uniting that with a pixel gives the pixel. Without a match
    // it stays null, with width 0 and isValid() false, which fails the size checks in the tests.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixel(x, y), colour))
                box |= QRect(x, y, 1, 1);
    return box;
}

int countOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixel(x, y), colour) ? 1 : 0;
    return count;
}

// `size` is in logical pixels: 22 at a ratio of 2.0 gives an image 44 pixels wide that carries the
// ratio with it. Callers address the result in device pixels.
QImage render(const QIcon& icon, int size, qreal dpr) {
    return icon.pixmap(QSize(size, size), dpr).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that differ clearly between two pictures of the same size.
int differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Brightness and opacity are compared, not hue. The yellow and red of these tests have
            // greys of 189 and 124, 65 apart, so they just count as different; two colours of like
            // brightness would not.
            if (std::abs(qGray(p) - qGray(q)) > 60 || std::abs(qAlpha(p) - qAlpha(q)) > 60)
                ++differing;
        }
    return differing;
}

} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT
private slots:
    void paintsAtEverySizeAndResolution_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("The smallest tray slot") << 16 << 1.0;
        QTest::newRow("The common 22 pixel slot") << 22 << 1.0;
        QTest::newRow("A 22 pixel slot on a doubled screen") << 22 << 2.0;
        QTest::newRow("icewm's 24 pixel slot at one and a half") << 24 << 1.5;
        QTest::newRow("The largest slot") << 48 << 1.0;
    }
    void paintsAtEverySizeAndResolution() {
        QFETCH(int, size);
        QFETCH(qreal, dpr);
        const int pixels = qRound(size * dpr);

        const QImage yellow = render(warningTrayIcon(QString(), kYellow, Qt::black), size, dpr);
        QCOMPARE(yellow.size(), QSize(pixels, pixels));
        QCOMPARE(yellow.devicePixelRatio(), dpr);
        // A rounded square: transparent corners, fill along the edges' middles, the triangle in ink.
        QCOMPARE(qAlpha(yellow.pixel(0, 0)), 0);
        // One pixel in from the border, at the middle of the edge, clear of the rounded corners
        // and of an antialiased outermost row.
        QVERIFY(near(yellow.pixel(pixels / 2, 1), kYellow, 20));
        QVERIFY(near(yellow.pixel(1, pixels / 2), kYellow, 20));
        const QRect triangle = boxOf(yellow, Qt::black);
        QVERIFY(triangle.width() >= pixels / 2);
        QVERIFY(yellow.rect().adjusted(1, 1, -1, -1).contains(triangle));

        const QImage red = render(warningTrayIcon(QString(), kRed, Qt::white), size, dpr);
        QVERIFY(near(red.pixel(pixels / 2, 1), kRed, 20));
        QVERIFY(boxOf(red, Qt::white).width() >= pixels / 2);

        // The palette is read in the test because the drive is expected in whatever text colour
        // the application has.
        const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
        const QImage drive = render(driveTrayIcon(QString()), size, dpr);
        QVERIFY(countOf(drive, text) > pixels * pixels / 6);
        QCOMPARE(countOf(drive, kYellow), 0);
        QCOMPARE(countOf(drive, kRed), 0);
    }

    void theValueStaysLegibleInASmallSlot_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("size");
        QTest::newRow("Two digits at 16 pixels") << QStringLiteral("46") << 16;
        QTest::newRow("Four digits at 22 pixels") << QStringLiteral("1234") << 22;
        QTest::newRow("Three digits at 22 pixels") << QStringLiteral("150") << 22;
        QTest::newRow("Four digits at 48 pixels") << QStringLiteral("9999") << 48;
    }
    void theValueStaysLegibleInASmallSlot() {
        QFETCH(QString, number);
        QFETCH(int, size);
        // On the warning square: digits in ink, at least two fifths of the slot high, inside it.
        const QImage badge = render(warningTrayIcon(number, kRed, Qt::white), size, 1.0);
        const QRect digits = boxOf(badge, Qt::white);
        // Whole-number division: at least 6 pixels of 16, 8 of 22 and 19 of 48. A failure prints
        // the height measured.
        QVERIFY2(digits.height() >= size * 2 / 5, qPrintable(QString::number(digits.height())));
        QVERIFY(digits.width() >= size / 2);
        QVERIFY(badge.rect().adjusted(1, 1, -1, -1).contains(digits));

        // On the drive: digits in the paper colour on a plate across the lower part.
        const QPalette palette = QGuiApplication::palette();
        const QImage drive = render(driveTrayIcon(number), size, 1.0);
        // From the middle down to the last row, also for an odd size. The search for digits stays
        // in this half, and the last check wants the drive's own colour still present in the half
        // above.
        const QRect lower(0, size / 2, size, size - size / 2);
        const QRect cut = boxOf(drive, palette.color(QPalette::Window), lower);
        QVERIFY2(cut.height() >= size / 3, qPrintable(QString::number(cut.height())));
        QVERIFY(cut.width() >= size / 2);
        QVERIFY(boxOf(drive, palette.color(QPalette::WindowText), QRect(0, 0, size, size / 2)).isValid());
    }

    void differentValuesLookDifferent_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("One digit apart in the middle of four") << QStringLiteral("1234") << QStringLiteral("1284");
        QTest::newRow("One digit apart at the end of two") << QStringLiteral("46") << QStringLiteral("48");
    }
    void differentValuesLookDifferent() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        for (int size : {22, 48}) {
            // A changed digit changes a clear stroke of pixels, not a faint blur.
            const int onSquare = differingPixels(render(warningTrayIcon(first, kYellow, Qt::black), size, 1.0),
                                                 render(warningTrayIcon(second, kYellow, Qt::black), size, 1.0));
            QVERIFY2(onSquare >= size / 4, qPrintable(QString::number(onSquare)));
            const int onDrive =
                differingPixels(render(driveTrayIcon(first), size, 1.0), render(driveTrayIcon(second), size, 1.0));
            QVERIFY2(onDrive >= size / 4, qPrintable(QString::number(onDrive)));
        }
    }

    void eachStateHasItsOwnPicture() {
        const QList<QImage> states = {
            render(driveTrayIcon(QString()), 22, 1.0),
            render(driveTrayIcon(QStringLiteral("46")), 22, 1.0),
            render(warningTrayIcon(QString(), kYellow, Qt::black), 22, 1.0),
            render(warningTrayIcon(QStringLiteral("46"), kYellow, Qt::black), 22, 1.0),
            render(warningTrayIcon(QString(), kRed, Qt::white), 22, 1.0),
            render(warningTrayIcon(QStringLiteral("46"), kRed, Qt::white), 22, 1.0),
        };
        // Each pair once, never a picture with itself: 15 comparisons for six states. Each must
        // differ in more than 24 of its 484 pixels.
        for (qsizetype i = 0; i < states.size(); ++i)
            for (qsizetype j = i + 1; j < states.size(); ++j)
                QVERIFY2(differingPixels(states[i], states[j]) > 22 * 22 / 20,
                         qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }

    void aWideSlotShowsTheBadge() {
        const BadgeImage badge = badgeImage(QStringLiteral("46 GB"), kYellow, Qt::black);
        // The icon holds both forms and picks one by the slot it is painted into, so the same
        // object serves this oblong slot and the square one below.
        const QIcon icon = warningTrayIcon(QStringLiteral("46"), kYellow, Qt::black, badge);
        const QSize slot(int(badge.size().width()) * 2, 36);
        QImage image(slot, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
        painter.end();
        // Drawn at twice its size: the pill spans the width, the text follows the triangle.
        QVERIFY(near(image.pixel(4, 18), kYellow, 20));
        QVERIFY(near(image.pixel(slot.width() - 5, 18), kYellow, 20));
        QVERIFY(boxOf(image, Qt::black).width() > slot.width() / 2);
        // A square slot still gets the square form.
        const QImage square = render(icon, 22, 1.0);
        QVERIFY(near(square.pixel(11, 1), kYellow, 20));
    }

    void paintedOnDemandInsteadOfScaled() {
        // Sizes no one listed still come out sharp: every edge pixel of the 48 px square at 2x
        // is either inside or outside, with only a thin antialiased rim.
        const QImage big = render(warningTrayIcon(QString(), kRed, Qt::white), 48, 2.0);
        QCOMPARE(big.size(), QSize(96, 96));
        int rim = 0;
        for (int x = 0; x < 96; ++x) {
            // Row 48 crosses the square at its middle and so meets two upright edges, each allowed
            // one partly covered pixel.
            const int alpha = qAlpha(big.pixel(x, 48));
            rim += alpha > 0 && alpha < 255 ? 1 : 0;
        }
        QVERIFY(rim <= 2);
    }

    void theDrawnSymbolsStandInForAMissingTheme() {
        QVERIFY(!driveSymbol().icon.isNull());
        QVERIFY(!warningSymbol().icon.isNull());
        // The wording is compared in full, so a change to a description has to be made here as
        // well.
        QCOMPARE(driveSymbol().description, QStringLiteral("SSD-Speicher"));
        QCOMPARE(warningSymbol().description, QStringLiteral("Warnung"));
    }
};

// Creates the GUI application first, which pixmaps and the palette both need.
QTEST_MAIN(TrayIconTest)
#include "tst_trayicon.moc"
