// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Home.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// Only the presence of this variable counts: main never reads its value. It goes into the child's
// environment alone, because a run that has it prints three lines and exits without a single test.
const char kChild[] = "HALVORY_TEST_CHILD";

// In a child with the row's environment: the home is taken once per process.
int printFolders() {
    // One folder to a line, in the order home, config, state, which is the order of every expected
    // list. The parent decodes the output as UTF-8, hence toUtf8.
    std::printf("%s\n%s\n%s\n", homeFolder().toUtf8().constData(), configHome().toUtf8().constData(),
                stateHome().toUtf8().constData());
    return 0;
}

} // namespace

// The home folder and the XDG config and state folders built on it.
class TestHome : public QObject {
    Q_OBJECT
private slots:
    // First: a QProcess started before it would hide its threads from ThreadSanitizer.
    void homeIsTakenOnceForAllThreads();
    void foldersOfAChildWith_data();
    void foldersOfAChildWith();
};

void TestHome::homeIsTakenOnceForAllThreads() {
    // The slots exist before the first thread starts, so each thread writes its own element and
    // the vector never moves.
    std::vector<const QString*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &homeFolder(); });
    // The joins come before any slot is read: they make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    // Addresses are compared, not texts: a second QString with the same path would fail.
    for (const QString* path : seen)
        QCOMPARE(path, &homeFolder());
    QVERIFY(!homeFolder().isEmpty());
}

void TestHome::foldersOfAChildWith_data() {
    // A null text: the variable is unset. "~": the password database's home folder.
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QStringList>("expected"); // home, config, state
    // Null, unlike the "" of other rows, which is empty but not null. The test tells an unset
    // variable from an empty one by isNull.
    const QString unset;
    QTest::newRow("an absolute $HOME is the home")
        << "/tmp/someone" << unset << unset
        << QStringList{"/tmp/someone", "/tmp/someone/.config", "/tmp/someone/.local/state"};
    // The home keeps its slash as given, while the folders below it are joined with one slash, not
    // two.
    QTest::newRow("a $HOME that ends in a slash gets no second one")
        << "/tmp/someone/" << unset << unset
        << QStringList{"/tmp/someone/", "/tmp/someone/.config", "/tmp/someone/.local/state"};
    QTest::newRow("without $HOME the password database tells")
        << unset << unset << unset << QStringList{"~", "~/.config", "~/.local/state"};
    QTest::newRow("a relative $HOME is not taken")
        << "relative/home" << unset << unset << QStringList{"~", "~/.config", "~/.local/state"};
    QTest::newRow("an empty $HOME is not taken")
        << "" << unset << unset << QStringList{"~", "~/.config", "~/.local/state"};
    QTest::newRow("absolute XDG variables are the folders")
        << "/tmp/someone"
        << "/tmp/config"
        << "/tmp/state" << QStringList{"/tmp/someone", "/tmp/config", "/tmp/state"};
    QTest::newRow("relative XDG variables are not taken")
        << "/tmp/someone"
        << "cfg"
        << "state" << QStringList{"/tmp/someone", "/tmp/someone/.config", "/tmp/someone/.local/state"};
    QTest::newRow("empty XDG variables are not taken")
        << "/tmp/someone"
        << ""
        << "" << QStringList{"/tmp/someone", "/tmp/someone/.config", "/tmp/someone/.local/state"};
    QTest::newRow("each variable moves its own folder alone")
        << "/tmp/someone" << unset << "/tmp/state" << QStringList{"/tmp/someone", "/tmp/someone/.config", "/tmp/state"};
}

void TestHome::foldersOfAChildWith() {
    QFETCH(QString, home);
    QFETCH(QString, configHome);
    QFETCH(QString, stateHome);
    QFETCH(QStringList, expected);
    // The entry is null when the user has no record. It points to storage that a later lookup may
    // overwrite, so it is used at once.
    const passwd* entry = getpwuid(getuid());
    QVERIFY(entry && entry->pw_dir);
    for (QString& line : expected)
        if (line.startsWith(QLatin1Char('~')))
            line.replace(0, 1, QString::fromLocal8Bit(entry->pw_dir));

    // The child inherits everything else from the test's own environment, so the three variables
    // must be cleared one by one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChild), QStringLiteral("folders"));
    for (const auto& [name, value] :
         {std::pair(QStringLiteral("HOME"), home), std::pair(QStringLiteral("XDG_CONFIG_HOME"), configHome),
          std::pair(QStringLiteral("XDG_STATE_HOME"), stateHome)}) {
        // Removed even when nothing follows, or a null row would pass on the value of the parent.
        env.remove(name);
        if (!value.isNull())
            env.insert(name, value);
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Also false when the child could not be started.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Checked before qExec, so a child never runs the tests and starts children of its own.
    if (qEnvironmentVariableIsSet(kChild))
        return printFolders();
    TestHome test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_home.moc"
