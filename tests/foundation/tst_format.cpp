// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DiskSpace.h"
#include "Format.h"
#include "Text.h"

#include <QTest>

#include <sys/statvfs.h>

#include <cmath>
#include <limits>

// Checks the conversion of bytes to gigabytes, the text made from them and the disk space lookup.
// Formatting is driven by a table of locale, value and expected text, so a new case is a new row.
// The lookup is compared with a direct statvfs call on the root volume, as its numbers differ from
// machine to machine.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void gigabytesAreDecimal() {
        QCOMPARE(gb(1'000'000'000), 1.0);
        // This is 2^30 bytes: dividing by 10^9 gives 1.073741824, while a binary divisor would
        // give 1.0 and fail here.
        QCOMPARE(gb(1'073'741'824), 1.073741824);
        QCOMPARE(gb(0), 0.0);
    }

    void formatGB_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero has one decimal") << "de" << 0.0 << "0,0 GB";
        QTest::newRow("below 100 rounds to one decimal") << "de" << 12.34 << "12,3 GB";
        // 99.96 is below 100, so one decimal is chosen first and rounding then gives 100,0.
        // Rounding before the choice would give "100 GB".
        QTest::newRow("the switch is made on the unrounded value") << "de" << 99.96 << "100,0 GB";
        QTest::newRow("100 has no decimals") << "de" << 100.0 << "100 GB";
        QTest::newRow("rounds to whole from 100 on") << "de" << 250.6 << "251 GB";
        QTest::newRow("no digit grouping") << "de" << 1234.4 << "1234 GB";
        QTest::newRow("a point locale uses a point") << "en" << 12.34 << "12.3 GB";
        // -3.25 is exact in binary and so a true tie, which goes to the even digit: -3,2 and not
        // -3,3.
        QTest::newRow("negative values keep their sign") << "de" << -3.25 << "-3,2 GB";
        QTest::newRow("halves round as printf does") << "de" << 0.25 << "0,2 GB";
    }
    void formatGB() {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QLocale chosen(locale);
        chosen.setNumberOptions(QLocale::OmitGroupSeparator);
        QCOMPARE(::formatGB(value, chosen), expected);
    }

    void formatGBOfNonNumbersNeverCrashes() {
        const QLocale de(QStringLiteral("de"));
        QVERIFY(::formatGB(std::numeric_limits<double>::quiet_NaN(), de).endsWith(QStringLiteral(" GB")));
        QVERIFY(::formatGB(std::numeric_limits<double>::infinity(), de).endsWith(QStringLiteral(" GB")));
        QVERIFY(::formatGB(1e300, de).endsWith(QStringLiteral(" GB")));
    }

    void appLocaleIsGermanWithoutGrouping() {
        // The tests run with LANG=C: no shipped localisation is asked for, so the source language wins.
        QCOMPARE(appLocale().language(), QLocale::German);
        QCOMPARE(::formatGB(1234.4), QStringLiteral("1234 GB"));
    }

    void diskSpaceMatchesTheVolume() {
        const auto capacity = diskSpace();
        QVERIFY(capacity.has_value());
        struct statvfs info {};
        QCOMPARE(statvfs("/", &info), 0);
        // statvfs counts f_blocks in units of f_frsize, not of f_bsize.
        QCOMPARE(capacity->total, static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize));
        // Free space can change between the two calls, so it is held to a range instead of an
        // exact number.
        QVERIFY(capacity->free > 0 && capacity->free <= capacity->total);
        QCOMPARE(capacity->purgeable, 0);
    }

    void diskSpaceOfAMissingVolumeIsAbsent() { QVERIFY(!diskSpace("/no/such/volume").has_value()); }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
