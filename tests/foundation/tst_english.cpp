// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Format.h"
#include "Text.h"

#include <QTest>

// Runs with an English user language (see CMakeLists.txt): the table's texts and a point locale.
class TestEnglish : public QObject {
    Q_OBJECT
private slots:
    void textsComeFromTheEnglishTable() {
        QCOMPARE(appLocale().language(), QLocale::English);
        QCOMPARE(QString(L("Jetzt prüfen")), QStringLiteral("Check now"));
        QCOMPARE(L("Frei: %@ von %@")(formatGB(12.34), formatGB(494.4)), QStringLiteral("Free: 12.3 GB of 494 GB"));
        QCOMPARE(L("%d Minuten")(5), QStringLiteral("5 minutes"));
        QCOMPARE(QString(L("Halvory läuft ohne Symbol")), QStringLiteral("Halvory is running without an icon"));
        QCOMPARE(QString(L("Kein Programm zur Speicheranalyse gefunden")),
                 QStringLiteral("No disk usage analyzer found"));
    }
    void textsWithoutEntryStayGerman() { QCOMPARE(QString(L("Kein Eintrag")), QStringLiteral("Kein Eintrag")); }
};

QTEST_GUILESS_MAIN(TestEnglish)
#include "tst_english.moc"
