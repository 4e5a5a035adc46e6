// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include <QProcess>
#include <QtTest>

namespace {

// The path is a string literal from the build. realBinaryWithoutADisplay() starts it as a separate
// process, while read() calls readCommandLine() inside the test process.
const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
// The trailing newline matters because outputs are compared by their beginning: without it, an
// expected "halvory 1.2" would also match a printed "halvory 1.2.3".
const QByteArray kVersionLine = QByteArray("halvory ") + HALVORY_VERSION + '\n';

} // namespace

// The command line: read before the window system is reached, answered in the user's language.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void realBinaryWithoutADisplay_data();
    void realBinaryWithoutADisplay();
};

void TestCommandLine::read_data() {
    // Each row below has to stream its values in this order and with these exact types, which is
    // why empty values are written as QStringList{} and QByteArray() rather than bare braces.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("run");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // Only the first line of the help is held here; read() checks the rest against
    // commandLineHelp(). Nothing in this test sets a language, and the rows expect the German
    // texts.
    const QByteArray usage = "Aufruf: halvory [Optionen]\n";
    QTest::newRow("no arguments: the program runs") << QStringList{} << true << 0 << QByteArray() << QByteArray();
    // Arguments left to Qt count as a normal start: run stays true and both streams stay empty.
    // The value ":5" must be taken along with its option, or it would be reported as a stray
    // argument.
    QTest::newRow("Qt's -display with its value is left to Qt")
        << QStringList{"-display", ":5"} << true << 0 << QByteArray() << QByteArray();
    QTest::newRow("Qt's -platform, --style= and -reverse are left to Qt")
        << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse"} << true << 0 << QByteArray()
        << QByteArray();
    QTest::newRow("--help prints the help") << QStringList{"--help"} << false << 0 << usage << QByteArray();
    QTest::newRow("-h prints the help") << QStringList{"-h"} << false << 0 << usage << QByteArray();
    QTest::newRow("--version prints the version")
        << QStringList{"--version"} << false << 0 << kVersionLine << QByteArray();
    QTest::newRow("-v prints the version") << QStringList{"-v"} << false << 0 << kVersionLine << QByteArray();
    // Usage errors share one form: exit code 2, nothing on standard output, and on standard error
    // one line naming the problem, followed by the help.
    QTest::newRow("an unknown long option is a usage error")
        << QStringList{"--bogus"} << false << 2 << QByteArray()
        << QByteArray("halvory: Unbekannte Option „--bogus“.\n") + usage;
    QTest::newRow("an unknown option with a value is named without it")
        << QStringList{"--bogus=1"} << false << 2 << QByteArray()
        << QByteArray("halvory: Unbekannte Option „--bogus“.\n") + usage;
    QTest::newRow("an unknown short option is named as written")
        << QStringList{"-x"} << false << 2 << QByteArray() << QByteArray("halvory: Unbekannte Option „-x“.\n") + usage;
    // --help comes first here and still loses, so the help may not be answered before the
    // remaining arguments have been looked at.
    QTest::newRow("an unknown option wins over --help")
        << QStringList{"--help", "--bogus"} << false << 2 << QByteArray()
        << QByteArray("halvory: Unbekannte Option „--bogus“.\n") + usage;
    QTest::newRow("a stray argument is a usage error")
        << QStringList{"notes.txt"} << false << 2 << QByteArray()
        << QByteArray("halvory: Unerwartetes Argument „notes.txt“.\n") + usage;
    QTest::newRow("a value missing after a Qt option is a usage error")
        << QStringList{"-display"} << false << 2 << QByteArray() << QByteArray("halvory: Ungültiger Aufruf.\n") + usage;
    QTest::newRow("--json without --status is a usage error")
        << QStringList{"--json"} << false << 2 << QByteArray()
        << QByteArray("halvory: „--json“ gilt nur zusammen mit „--status“ oder „--growth“.\n") + usage;
}

void TestCommandLine::read() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, run);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    // The program's path goes first, as in argv, so the arguments of the row start at index 1.
    const CommandLineOutcome outcome = readCommandLine(QStringList{QStringLiteral("/usr/bin/halvory")} + arguments);
    QCOMPARE(outcome.run, run);
    QCOMPARE(outcome.exitCode, exitCode);
    // The help and the usage after an error are the same text, which starts with the usage line.
    QVERIFY2(out.isEmpty() ? outcome.standardOutput.isEmpty() : outcome.standardOutput.startsWith(out),
             outcome.standardOutput.constData());
    // An empty expectation needs its own branch: every byte array starts with an empty one, so
    // startsWith() alone would let unexpected output pass.
    QVERIFY2(err.isEmpty() ? outcome.standardError.isEmpty() : outcome.standardError.startsWith(err),
             outcome.standardError.constData());
    // Cuts off the first line, such as "halvory: Ungültiger Aufruf.", and compares all that
    // follows with the full help, since the check above covers only its beginning.
    if (outcome.exitCode == 2)
        QCOMPARE(outcome.standardError.mid(outcome.standardError.indexOf('\n') + 1), commandLineHelp().toUtf8());
}

// The built program, with no display and no platform plugin chosen: it answers and exits before
// it would need one, in the language the environment asks for.
void TestCommandLine::realBinaryWithoutADisplay_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // LANGUAGE takes a list of languages in order of preference, separated by colons. The expected
    // text runs into the second line, so a help with only its first line translated would fail.
    QTest::newRow("English help") << "en_GB:en" << QStringList{"--help"} << 0
                                  << QByteArray("Usage: halvory [options]\nShows in the system tray") << QByteArray();
    QTest::newRow("German help") << "de_DE:de" << QStringList{"--help"} << 0
                                 << QByteArray("Aufruf: halvory [Optionen]\nZeigt im Infobereich") << QByteArray();
    QTest::newRow("version") << "en" << QStringList{"--version"} << 0 << kVersionLine << QByteArray();
    QTest::newRow("English unknown option") << "en" << QStringList{"--bogus"} << 2 << QByteArray()
                                            << QByteArray("halvory: Unknown option “--bogus”.\nUsage: halvory");
    QTest::newRow("German unknown option") << "de" << QStringList{"--bogus"} << 2 << QByteArray()
                                           << QByteArray("halvory: Unbekannte Option „--bogus“.\nAufruf: halvory");
    // The whole object is read by the end-to-end test; here: it comes without a display.
    QTest::newRow("the status as JSON") << "en" << QStringList{"--status", "--json"} << 0 << QByteArray("{\"class\":\"")
                                        << QByteArray();
}

void TestCommandLine::realBinaryWithoutADisplay() {
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    // Starts from the environment of the test so that paths and library settings still hold, then
    // takes out what would lead the program to a display, a platform plugin or a session bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    // LC_ALL outranks LANG and the other LC_ variables, so the locale of the machine plays no part
    // and LANGUAGE alone differs between rows. The UTF-8 character set is needed for the
    // typographic quotes in the expected errors.
    env.insert(QStringLiteral("LANGUAGE"), language);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(kProgram, arguments);
    // Also false when the program could not be started, so a wrong path fails here and not at the
    // output.
    QVERIFY(program.waitForFinished(30000));
    // Comes before the exit code is compared, because that code means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QByteArray standardOutput = program.readAllStandardOutput();
    const QByteArray standardError = program.readAllStandardError();
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(out.isEmpty() ? standardOutput.isEmpty() : standardOutput.startsWith(out), standardOutput.constData());
    QVERIFY2(err.isEmpty() ? standardError.isEmpty() : standardError.startsWith(err), standardError.constData());
}

// The guiless main creates no GUI application, so the test itself also runs on a machine without a
// display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
