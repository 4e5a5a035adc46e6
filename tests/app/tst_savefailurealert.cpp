// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ModalAnswer.h"
#include "SaveFailureAlert.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// Feeds made-up save failures to a SaveFailureAlert and checks which message boxes it opens. A
// ModalAnswer is set up before the first report; its handler records the box's text and accepts
// it, so no box is left waiting for a user. This helper takes the reason from strerror(), and the
// later checks ask strerror() again, so they match whatever language the system answers in. Two
// tests open the gate with showFromNowOn() before reporting, the third only after its reports.
PreferenceSaveFailure failure(const QString& path, int error) {
    return {path, error, QString::fromLocal8Bit(std::strerror(error))};
}

} // namespace

// The alert alone, fed failures as Preferences reports them; the test answers each alert.
class TestSaveFailureAlert : public QObject {
    Q_OBJECT
private slots:
    void theAlertNamesTheFileAndTheReason() {
        SaveFailureAlert alert;
        alert.showFromNowOn();
        QList<SeenAlert> seen;
        ModalAnswer answer(readAndAccept(seen));
        // The reason is a fixed text, not strerror()'s, so that the whole sentence can be compared
        // word for word.
        alert.report({QStringLiteral("/home/ada/.config/halvory/halvory.conf"), EROFS,
                      QStringLiteral("Das Dateisystem ist nur lesbar")});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].message, QStringLiteral("Einstellung konnte nicht gesichert werden"));
        QCOMPARE(seen[0].informative,
                 QStringLiteral("Die Datei „/home/ada/.config/halvory/halvory.conf“ konnte nicht geschrieben werden: "
                                "Das Dateisystem ist nur lesbar. Die Änderung gilt, bis Halvory beendet wird."));
    }

    // Steps: "<file> <errno>" a failed save, "saved" a save that succeeded.
    void oneAlertPerFailureEpisode_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("told"); // "<file> <errno>" of each alert, in order
        const QString full = QStringLiteral("a %1").arg(ENOSPC);
        const QString readOnly = QStringLiteral("a %1").arg(EROFS);
        const QString otherFull = QStringLiteral("b %1").arg(ENOSPC);
        const QString saved = QStringLiteral("saved");
        QTest::newRow("a disk that stays full: told once") << QStringList{full, full, full} << QStringList{full};
        // The third step repeats the first and tells nothing: a file and reason already told stay
        // told even when another failure came between, so three steps give two alerts.
        QTest::newRow("another reason: told again") << QStringList{full, readOnly, full} << QStringList{full, readOnly};
        QTest::newRow("another file: told again") << QStringList{full, otherFull} << QStringList{full, otherFull};
        // The first and the fourth step are told: a successful save makes the same failure news
        // again.
        QTest::newRow("full again after a successful save: told again")
            << QStringList{full, full, saved, full, full} << QStringList{full, full};
        QTest::newRow("a successful save alone tells nothing") << QStringList{saved, saved} << QStringList{};
    }
    void oneAlertPerFailureEpisode() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, told);
        SaveFailureAlert alert;
        alert.showFromNowOn();
        // Lets whatever showFromNowOn() put off until the event loop run now, before the first
        // report.
        QCoreApplication::processEvents();
        QStringList seen;
        ModalAnswer answer([&seen](QWidget* box) {
            seen += readAlert(box).informative;
            clickAlertButton(box, QDialogButtonBox::AcceptRole);
        });
        // No event loop runs between the steps or before the count below, so report() itself has
        // to show its box and have it answered before it returns.
        for (const QString& step : steps) {
            if (step == QLatin1String("saved"))
                alert.allSaved();
            else
                alert.report(failure(QStringLiteral("/config/") + step.section(QLatin1Char(' '), 0, 0),
                                     step.section(QLatin1Char(' '), 1).toInt()));
        }
        // The count is compared first: a mismatch leaves the test here, before the loop indexes
        // seen by told's positions.
        QCOMPARE(seen.size(), told.size());
        for (qsizetype i = 0; i < told.size(); ++i) {
            const PreferenceSaveFailure expected =
                failure(QStringLiteral("/config/") + told[i].section(QLatin1Char(' '), 0, 0),
                        told[i].section(QLatin1Char(' '), 1).toInt());
            QVERIFY2(seen[i].contains(QStringLiteral("„%1“").arg(expected.path)) && seen[i].contains(expected.reason),
                     qPrintable(seen[i]));
        }
    }

    // Before the launch is through nothing is shown; then what waited is told right after the
    // current event, once for each file and reason.
    void failuresBeforeTheLaunchWaitForIt() {
        SaveFailureAlert alert;
        QStringList seen;
        ModalAnswer answer([&seen](QWidget* box) {
            seen += readAlert(box).informative;
            clickAlertButton(box, QDialogButtonBox::AcceptRole);
        });
        alert.report(failure(QStringLiteral("/config/a"), ENOSPC));
        alert.report(failure(QStringLiteral("/config/a"), ENOSPC));
        alert.report(failure(QStringLiteral("/config/a"), EACCES));
        QTest::qWait(50);
        QCOMPARE(seen.size(), 0);
        alert.showFromNowOn();
        // Still zero: showFromNowOn() must not open a box from inside the call, only once the
        // event loop runs again.
        QCOMPARE(seen.size(), 0);
        QTRY_COMPARE(seen.size(), 2);
        QVERIFY2(seen[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(seen[0]));
        QVERIFY2(seen[1].contains(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(seen[1]));
        // Gives a wrongly kept duplicate time to show up: three reports, two of them equal, make
        // two alerts.
        QTest::qWait(50);
        QCOMPARE(seen.size(), 2);
    }
};

QTEST_MAIN(TestSaveFailureAlert)
#include "tst_savefailurealert.moc"
