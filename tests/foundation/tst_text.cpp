// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Text.h"

#include <QTest>

#include <vector>

// Pins down how texts are formatted, looked up and matched to a language. The formatting tests
// hand pattern, arguments and locale to formatText directly, while the lookup test goes through L,
// which gives the plain text on conversion to QString and a filled one when called with arguments.
// Slots ending in _data supply rows, and Qt Test runs the slot of the same name once for each.
// Some slots share their name with the function they test, so those calls need the leading :: to
// reach the global one.
class TestText : public QObject {
    Q_OBJECT
private slots:
    void formatText_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("texts fill the placeholders in order")
            << "Frei: %@ von %@" << QStringList{"12,3 GB", "494 GB"} << "Frei: 12,3 GB von 494 GB";
        QTest::newRow("positional placeholders reorder")
            << "%2$@ of %1$@ free" << QStringList{"12,3 GB", "494 GB"} << "494 GB of 12,3 GB free";
        QTest::newRow("a doubled percent is one percent") << "100%% %@" << QStringList{"x"} << "100% x";
        // With one argument, the second %@ and %3$@ both point past the end; each leaves nothing,
        // but the spaces around them stay.
        QTest::newRow("missing arguments become empty") << "%@ und %@ und %3$@" << QStringList{"a"} << "a und  und ";
        QTest::newRow("surplus arguments are ignored") << "%@" << QStringList{"a", "b"} << "a";
        // The lone percent sign at the very end has no conversion after it and must survive too.
        QTest::newRow("unknown conversions stay as written") << "50 %s %x %" << QStringList{} << "50 %s %x %";
        // Positions count from one, so zero must not be taken for the first argument.
        QTest::newRow("position zero reads nothing") << "[%0$@]" << QStringList{"a"} << "[]";
        QTest::newRow("a huge position reads nothing") << "[%9999$@]" << QStringList{"a"} << "[]";
    }
    void formatText() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        std::vector<TextArg> args(texts.begin(), texts.end());
        QCOMPARE(::formatText(pattern, args, QLocale(QStringLiteral("de"))), expected);
    }

    void integersFollowTheLocaleWithoutGrouping() {
        QLocale de(QStringLiteral("de"));
        // German would group 123456 as 123.456; this option travels with the locale and turns the
        // separator off.
        de.setNumberOptions(QLocale::OmitGroupSeparator);
        const std::vector<TextArg> args{TextArg(30), TextArg(123456)};
        // %d takes the first argument in order, %2$ld the second by its position, with the length
        // modifier accepted.
        QCOMPARE(::formatText(QStringLiteral("seit %d Tagen, %2$ld"), args, de),
                 QStringLiteral("seit 30 Tagen, 123456"));
    }

    void mismatchedTypesRenderWhatTheyHold() {
        // The types are swapped on purpose: text meets %d and a number meets %@, and each is shown
        // as what it is.
        const std::vector<TextArg> args{TextArg(QStringLiteral("Text")), TextArg(7)};
        QCOMPARE(::formatText(QStringLiteral("%d/%@"), args, QLocale::c()), QStringLiteral("Text/7"));
    }

    void lookupFallsBackToTheKey() {
        QCOMPARE(QString(L("Jetzt prüfen")), QStringLiteral("Jetzt prüfen"));
        // Without arguments percent signs are not interpreted.
        QCOMPARE(QString(L("Frei: %@ von %@")), QStringLiteral("Frei: %@ von %@"));
        QCOMPARE(L("Frei: %@ von %@")(QStringLiteral("12,3 GB"), QStringLiteral("494 GB")),
                 QStringLiteral("Frei: 12,3 GB von 494 GB"));
        QCOMPARE(L("%d Minuten")(15), QStringLiteral("15 Minuten"));
    }

    void preferredLocalization_data() {
        QTest::addColumn<QStringList>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no preference gives the source language") << QStringList{} << "de";
        QTest::newRow("an unknown language gives the source language") << QStringList{"fr-FR", "fr"} << "de";
        QTest::newRow("a region variant matches its language") << QStringList{"en-GB"} << "en";
        // de-AT matches only by its language while en matches exactly; the earlier entry still has
        // to win.
        QTest::newRow("the user's order wins") << QStringList{"de-AT", "en"} << "de";
        QTest::newRow("C and POSIX ask for nothing") << QStringList{"C"} << "de";
    }
    void preferredLocalization() {
        QFETCH(QStringList, user);
        QFETCH(QString, expected);
        QCOMPARE(::preferredLocalization(user, {QStringLiteral("de"), QStringLiteral("en")}), expected);
    }

    void theEnglishTableIsCompiledIn() { QVERIFY(availableLocalizations().contains(QStringLiteral("en"))); }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
