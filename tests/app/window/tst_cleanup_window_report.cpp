// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedTask.h"
#include "StandIns.h"
#include "ThisProgramAgain.h"
#include "WindowTestSupport.h"

#include "Catalogue.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owner and group given to the home's files when the test itself runs as root, so that the child
// can work on them as an ordinary user.
constexpr uid_t kNobody = 65534;

// The child's part: the real catalogue of the home it was given in the window, the default ticks
// run as by the run button; prints the report.
int runWindowAsChild() {
    // Every capacity reading is the same few bytes, so the report does not depend on the machine's
    // disk: it rounds to 0,0 GB free and a gain of 0,0 GB.
    CleanupWindowController controller(makeCleanupTasks(), [] { return std::optional<Capacity>(Capacity{1, 0, 2}); });
    QEventLoop loop;
    // Connected before the run is triggered, so the signal cannot be missed. quit() only ends a
    // loop that is already running, so this relies on the run finishing after triggerRun() has
    // returned.
    QObject::connect(&controller, &CleanupWindowController::finished, [&] { loop.quit(); });
    triggerRun(controller);
    loop.exec();
    const QString status = WindowParts(controller).status()->text();
    // The parent compares standard output exactly, so nothing but the report is printed, not even
    // a final newline.
    fputs(status.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

// The report of a run names the tasks that did not finish.
class TestCleanupWindowReport : public QObject {
    Q_OBJECT
private slots:
    void tasksThatDidNotFinishAreNamedOnASecondLine_data() {
        QTest::addColumn<QList<int>>("outcomes"); // per task: 0 done, n > 0 partly done with n left, -1 failed
        QTest::addColumn<QList<int>>("skipped");  // per task: of those left, the entries not the user's
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("every task done: one line") << QList<int>{0, 0, 0} << QList<int>{0, 0, 0} << QString();
        QTest::newRow("one task left items behind")
            << QList<int>{0, 3, 0} << QList<int>{0, 0, 0} << QStringLiteral("Nicht vollständig bereinigt: b");
        // b has one item left and c failed outright. Both are named in the same way; the reason
        // for a failure stays out of the report.
        QTest::newRow("one partly done, one failed, in catalogue order")
            << QList<int>{0, 1, -1} << QList<int>{0, 0, 0} << QStringLiteral("Nicht vollständig bereinigt: b, c");
        // Of a's three items left two are skipped, of c's two both are. c is still named although
        // nothing else remains, and b, with nothing left, is not.
        QTest::newRow("entries of other users left alone are counted beside the title")
            << QList<int>{3, 0, 2} << QList<int>{2, 0, 2}
            << QStringLiteral("Nicht vollständig bereinigt: a (2 übersprungen), c (2 übersprungen)");
    }

    void tasksThatDidNotFinishAreNamedOnASecondLine() {
        QFETCH(QList<int>, outcomes);
        QFETCH(QList<int>, skipped);
        QFETCH(QString, secondLine);
        Script script;
        for (int i = 0; i < outcomes.size(); ++i) {
            ScriptedTask& task = script.add(QString(QLatin1Char('a' + i)), 1'000'000'000);
            // A task with nothing left goes through partlyDone(0, 0), so the first data row also
            // shows that this counts as done.
            task.outcome = outcomes[i] < 0 ? TaskOutcome::failed(QStringLiteral("exited with status 1"))
                                           : TaskOutcome::partlyDone(outcomes[i], skipped[i]);
        }
        script.openAll();
        // The free space reads 10 GB at first and 12 GB later, which gives the 12,0 GB free and
        // +2,0 GB of the first line.
        WindowRig rig(script, {10'000'000'000, 12'000'000'000});
        triggerRun(rig.controller);
        QTRY_COMPARE(rig.finishes, 1);
        QString expected = QStringLiteral("Fertig – jetzt 12,0 GB frei (+2,0 GB).");
        if (!secondLine.isEmpty())
            expected += QLatin1Char('\n') + secondLine;
        QCOMPARE(rig.parts.status()->text(), expected);
    }

    // A folder of root's inside the cache, its file out of reach for the user the program runs as.
    void aFileThatCannotBeRemovedIsNamedInTheReportAndLogged() {
        // Root may delete from a folder without write permission, so as root the locked folder
        // would hold nothing back. The child then has to run as another user.
        const bool asRoot = ::geteuid() == 0;
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (asRoot && setpriv.isEmpty())
            QSKIP("running as root needs setpriv (util-linux) to run the window as another user");
        QTemporaryDir dir;
        // QTemporaryDir creates its folder for the owner alone; without this another user could
        // not reach the home inside it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString cache = home + QStringLiteral("/.cache");
        // An ordinary file beside the locked folder shows that one failure does not stop the rest
        // of the cache from being cleared.
        QVERIFY(writeFile(cache + QStringLiteral("/app/blob"), QByteArray(20000, 'b')));
        QVERIFY(writeFile(home + QStringLiteral("/.local/share/xorg/Xorg.0.log"), "log"));
        if (asRoot) {
            for (const QString& path :
                 {home, home + QStringLiteral("/.local"), home + QStringLiteral("/.local/share"),
                  home + QStringLiteral("/.local/share/xorg"), home + QStringLiteral("/.local/share/xorg/Xorg.0.log"),
                  cache, cache + QStringLiteral("/app"), cache + QStringLiteral("/app/blob")})
                QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        }
        // A folder of the user's own without write access.
        QVERIFY(writeFile(cache + QStringLiteral("/locked/keep.bin"), "stays"));
        // The locked folder is created after the first round of chown and needs its own, or it
        // would still belong to root.
        if (asRoot) {
            for (const QString& path : {cache + QStringLiteral("/locked"), cache + QStringLiteral("/locked/keep.bin")})
                QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        }
        // Removing a file needs write access to its folder, whatever the file's own mode. The mode
        // is set last, since an ordinary user could not create keep.bin in there afterwards.
        QVERIFY(::chmod(QFile::encodeName(cache + QStringLiteral("/locked")).constData(), 0555) == 0);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable sends main() into the child's branch instead of running the tests again.
        env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("window"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        // Replaces any inherited rules, so the warning looked for below is written even where
        // logging was turned down.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvory.cleanup.warning=true"));
        child.setProcessEnvironment(env);
        startThisProgramAgain(child, asRoot ? setpriv : QString());
        QVERIFY(child.waitForFinished(120000));
        // Read before the checks, so that a child that ends badly can show its own messages in the
        // failure.
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("Fertig – jetzt 0,0 GB frei (+0,0 GB).\nNicht vollständig bereinigt: App-Caches"));
        // The report names only the task; which file stayed behind is found in the log.
        QVERIFY2(errors.contains("could not remove keep.bin"), errors.constData());

        // app and its blob are gone, while locked stays because it is not empty.
        QCOMPARE(treeOf(cache), (QStringList{"locked", "locked/keep.bin"}));
        QCOMPARE(treeOf(home + QStringLiteral("/.local/share/xorg")), QStringList());
        // Write access is given back so that QTemporaryDir can delete the tree at the end.
        QVERIFY(::chmod(QFile::encodeName(cache + QStringLiteral("/locked")).constData(), 0755) == 0);
    }
};

// A main of its own in place of QTEST_MAIN, because the same program also serves as the child. The
// QApplication comes first, as both branches need it before any widget is made.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariable("HALVORY_TEST_CHILD") == QLatin1String("window"))
        return runWindowAsChild();
    TestCleanupWindowReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cleanup_window_report.moc"
