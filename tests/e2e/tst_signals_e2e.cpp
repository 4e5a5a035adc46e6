// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kRaiseInSave = QStringLiteral(RAISE_IN_SAVE_LIBRARY);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const int kTimeout = 30000;

// Everything in the config folder, as paths below it.
QStringList filesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found += QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

const QStringList kWholeConfig{QStringLiteral("autostart"), QStringLiteral("autostart/halvory.desktop"),
                               QStringLiteral("halvory"), QStringLiteral("halvory/halvory.conf")};

} // namespace

// The signals that end a desktop program (logout, kill, Ctrl+C) sent to the real binary on the
// headless desktop: it ends with status 0 and leaves its files whole.
class TestSignalsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(QFileInfo(kProgram).isExecutable());
        QVERIFY(QFileInfo(kRaiseInSave).isFile());
        QString error;
        QVERIFY2(e2e_.start(&error), qPrintable(error));
    }
    void init() { e2e_.init(); }
    void cleanup() { e2e_.cleanup(); }

    void aSignalEndsTheRunningProgramWithZero_data() { signalRows(); }
    void aSignalEndsTheRunningProgramWithZero() {
        QFETCH(int, number);
        AppUnderTest app(e2e_.desktop(), kProgram);
        app.writePreferences({{QStringLiteral("didSetupLogin"), true},
                              {QStringLiteral("yellowGB"), 2.0},
                              {QStringLiteral("redGB"), 1.0}});
        QVERIFY(app.start());
        // Up and running: its tray icon is on the desktop.
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowsOf(e2e_.desktop(), app.pid()).isEmpty(), kTimeout);
        ::kill(static_cast<pid_t>(app.pid()), number);
        QTRY_VERIFY_WITH_TIMEOUT(!app.running(), kTimeout);
        QCOMPARE(app.exitCode(), 0);
    }

    // The first launch stores its flag; the signal comes between writing the new file and the
    // rename. The save is finished, then the program ends with 0.
    void aSignalDuringASaveWaitsForItsEnd_data() { signalRows(); }
    void aSignalDuringASaveWaitsForItsEnd() {
        QFETCH(int, number);
        AppUnderTest app(e2e_.desktop(), kProgram);
        QVERIFY(app.start({QStringLiteral("LD_PRELOAD=") + kRaiseInSave,
                           QStringLiteral("HALVORY_RAISE_IN_SAVE=") + QString::number(number)}));
        QTRY_VERIFY_WITH_TIMEOUT(!app.running(), kTimeout);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.preference(QStringLiteral("didSetupLogin")).toString(), QStringLiteral("true"));
        QCOMPARE(filesBelow(app.configHome()), kWholeConfig);
    }

    // A kill (which no program can catch) in the middle of a save leaves the temporary; the next
    // launch's save takes it away.
    void aSaveCutShortIsClearedUpByTheNext() {
        AppUnderTest app(e2e_.desktop(), kProgram);
        QVERIFY(app.start({QStringLiteral("LD_PRELOAD=") + kRaiseInSave,
                           QStringLiteral("HALVORY_RAISE_IN_SAVE=") + QString::number(SIGKILL)}));
        QTRY_VERIFY_WITH_TIMEOUT(!app.running(), kTimeout);
        const QStringList leftBehind = filesBelow(app.configHome());
        QCOMPARE(leftBehind.size(), 2);
        QVERIFY2(leftBehind.last().startsWith(QLatin1String("halvory/.halvory.conf.")) &&
                     leftBehind.last().endsWith(QLatin1Char('~')),
                 qPrintable(leftBehind.join(QLatin1Char(' '))));

        QVERIFY(app.start());
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(app.configHome()), kWholeConfig, kTimeout);
        QCOMPARE(app.preference(QStringLiteral("didSetupLogin")).toString(), QStringLiteral("true"));
        QVERIFY(app.running());
        app.stop();
    }

private:
    static void signalRows() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM, as a logout or kill sends it") << int(SIGTERM);
        QTest::newRow("SIGINT, as Ctrl+C sends it") << int(SIGINT);
        QTest::newRow("SIGHUP, as a closed terminal sends it") << int(SIGHUP);
    }

    E2eFixture e2e_{kArtifacts};
};

QTEST_MAIN(TestSignalsEndToEnd)
#include "tst_signals_e2e.moc"
