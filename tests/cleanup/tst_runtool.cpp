// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunTool.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs small real programs through runTool and checks what comes back: the bytes of standard
// output, or no value when the tool cannot be run, fails or overstays its limit. The table in
// result_data() feeds result() with one tool per row, while the other slots build their own
// script, descriptors or threads first. The last two slots deal with time: tools that never finish
// record their pids in a file, which pidsIn() reads and ended() checks against /proc. The expected
// long outputs come from numbers(), which mirrors what seq prints.
const QString sh = QStringLiteral("/bin/sh");
// Long enough that a loaded machine does not turn an expected output into a timeout.
const std::chrono::milliseconds kAmple = std::chrono::minutes(2);

// Whether the process `pid` is gone or only waits to be reaped by whoever adopted it.
bool ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so the last one is searched for. In "42 (sh) Z 1" it is at index 6, and the state letter
    // follows at index 8.
    const qsizetype close = line.lastIndexOf(')');
    // An empty read gives close = -1 and counts as still running, so a polling caller simply asks
    // again.
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

QList<qint64> pidsIn(const QString& path) {
    QFile file(path);
    QList<qint64> pids;
    // A file that was never written gives an empty list, which the caller must treat as a failure
    // of its own.
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The text ends with a newline, so "12\n15\n" splits into "12", "15" and an empty piece.
        // Converted, that piece would be pid 0, which has no /proc entry and would pass as ended.
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

QByteArray numbers(int last) {
    QByteArray text;
    for (int i = 1; i <= last; ++i)
        text += QByteArray::number(i) + '\n';
    return text;
}

} // namespace

class RunToolTest : public QObject {
    Q_OBJECT

private slots:
    void result_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("output");

        QTest::newRow("a path that names no executable yields nothing")
            << "/nonexistent/tool" << QStringList() << false << QByteArray();
        QTest::newRow("a folder is no executable") << "/usr" << QStringList() << false << QByteArray();
        QTest::newRow("a path that is not absolute yields nothing")
            << "sh" << QStringList{"-c", "echo hello"} << false << QByteArray();
        QTest::newRow("a tool that prints and then exits with status 1 yields nothing")
            << sh << QStringList{"-c", "echo partial; exit 1"} << false << QByteArray();
        // $$ is the pid of the shell itself, so the tool dies by the signal after its output was
        // written.
        QTest::newRow("a tool killed by a signal yields nothing")
            << sh << QStringList{"-c", "echo partial; kill -9 $$"} << false << QByteArray();
        QTest::newRow("a tool that exits with status 0 and prints nothing yields an empty output")
            << "/bin/true" << QStringList() << true << QByteArray();
        QTest::newRow("standard output is returned as it was written")
            << sh << QStringList{"-c", "printf 'one\\ntwo\\n'"} << true << QByteArray("one\ntwo\n");
        QTest::newRow("standard error is never part of the output")
            << sh << QStringList{"-c", "echo out; echo err >&2; echo more"} << true << QByteArray("out\nmore\n");
        // The length is given because the expected bytes contain a zero: without it the array
        // would stop after the first byte.
        QTest::newRow("bytes that are not text come back unchanged")
            << sh << QStringList{"-c", "printf '\\377\\000\\376'"} << true << QByteArray("\xff\0\xfe", 3);
        // printf repeats its format for each argument left, so seven arguments give seven bracket
        // pairs and the empty one shows as []. $HOME and * stay as they are only if no shell
        // expands them on the way.
        QTest::newRow("arguments with blanks, newlines and nothing in them arrive one by one")
            << "/usr/bin/printf" << QStringList{"[%s]", "two words", " edge ", "new\nline", "", "äöü", "$HOME", "*"}
            << true << QByteArray("[two words][ edge ][new\nline][][äöü][$HOME][*]");
        QTest::newRow("the executable path is the tool's first argument")
            << sh << QStringList{"-c", "printf %s \"$0\""} << true << QByteArray("/bin/sh");
        // These numbers make 1988895 bytes, while a Linux pipe holds 64 KiB by default. A runner
        // that waited for the exit before reading would leave seq blocked in its write.
        QTest::newRow("output far beyond a pipe buffer is read to its end")
            << "/usr/bin/seq" << QStringList{"1", "300000"} << true << numbers(300000);
    }

    void result() {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(bool, present);
        QFETCH(QByteArray, output);
        const std::optional<QByteArray> got = runTool(executable, arguments, kAmple);
        // QCOMPARE leaves the function on a mismatch, so the output is read only when there is
        // one.
        QCOMPARE(got.has_value(), present);
        if (present)
            QCOMPARE(*got, output);
    }

    void aFileThatMayNotBeRunYieldsNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho ran\n");
        // Closing writes out the buffered script, and Linux can refuse to execute a file that is
        // still open for writing.
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(runTool(path, {}, kAmple), std::nullopt);
        // The same file now runs, which shows that the missing execute permission alone caused the
        // empty result before.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(runTool(path, {}, kAmple), std::optional<QByteArray>("ran\n"));
    }

    // Descriptors we hold without close-on-exec must not reach the tool: it sees its stdin, the
    // pipe as stdout, the null device as stderr, and only what it opens itself.
    void theToolGetsNoDescriptorOfOurs() {
        QTemporaryDir dir;
        const QByteArray marker = QFile::encodeName(dir.filePath(QStringLiteral("marker")));
        // Opened without O_CLOEXEC, and the pipe below likewise, so that a plain fork and exec
        // would hand all three descriptors on.
        const int open1 = open(marker.constData(), O_WRONLY | O_CREAT, 0644);
        int ends[2];
        QCOMPARE(pipe(ends), 0);
        QVERIFY(open1 >= 0);

        const auto listing =
            runTool(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), QStringLiteral("/proc/self/fd")}, kAmple);
        // Closed before the first check on the listing, because a failing check returns at once
        // and would leave them open.
        close(open1);
        close(ends[0]);
        close(ends[1]);
        QVERIFY(listing);
        // A line ending in "1 -> pipe:[4242]" gives descriptor 1 and target "pipe:[4242]"; the
        // "total" line does not match and is skipped.
        const QRegularExpression line(QStringLiteral("\\s(\\d+) -> (.*)$"));
        QMap<int, QString> seen;
        for (const QByteArray& text : listing->split('\n')) {
            const auto match = line.match(QString::fromUtf8(text));
            if (match.hasMatch())
                seen.insert(match.captured(1).toInt(), match.captured(2));
        }
        QVERIFY2(seen.value(1).startsWith(QStringLiteral("pipe:")), listing->constData());
        QCOMPARE(seen.value(2), QStringLiteral("/dev/null"));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.key() <= 2)
                continue;
            // ls itself holds the folder it lists open
            QVERIFY2(QRegularExpression(QStringLiteral("^/proc/\\d+/fd$")).match(it.value()).hasMatch(),
                     listing->constData());
        }
        QVERIFY(!listing->contains(marker));
    }

    void toolsRunFromPlainThreadsAtOnce() {
        constexpr int threads = 3;
        // Sized before the threads start, and each thread appends only to its own inner vector, so
        // no lock is needed.
        std::vector<std::vector<std::optional<QByteArray>>> results(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&results, t] {
                // Every run asks for a different last number, 20000 to 20014 in thread 0 and 22000
                // to 22014 in thread 2, so output that strays between runs shows up.
                for (int run = 0; run < 15; ++run)
                    results[t].push_back(runTool(QStringLiteral("/usr/bin/seq"),
                                                 {QStringLiteral("1"), QString::number(20000 + 1000 * t + run)},
                                                 kAmple));
            });
        // All threads are joined before any check: an early return would destroy joinable threads,
        // which terminates the program.
        for (std::thread& worker : workers)
            worker.join();
        for (int t = 0; t < threads; ++t) {
            QCOMPARE(results[t].size(), std::size_t(15));
            for (int run = 0; run < 15; ++run)
                QCOMPARE(results[t][run], std::optional<QByteArray>(numbers(20000 + 1000 * t + run)));
        }
    }

    // Stand-in tools that never finish: each writes the pids of itself and of the children it
    // starts to a file, so the test can see that the whole group was ended. Without a time limit
    // each row would block until the test runner gives up.
    void aToolThatDoesNotFinishIsKilledWithItsChildren_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("limitMs");
        // exec replaces the shell, so the pid written as $$ is that of the sleep.
        QTest::newRow("a tool that sleeps for ever")
            << QByteArray("echo $$ >> \"$PIDS\"; echo started; exec sleep 100000") << 1500;
        QTest::newRow("a tool that waits for a child that sleeps")
            << QByteArray("echo $$ >> \"$PIDS\"; sleep 100000 & echo $! >> \"$PIDS\"; wait") << 1500;
        // Here the output reaches its end while the tool still runs, so end of output must not be
        // taken for the end of the tool.
        QTest::newRow("a tool that closes its output and goes on")
            << QByteArray("echo $$ >> \"$PIDS\"; exec >&-; sleep 100000 & echo $! >> \"$PIDS\"; wait") << 1500;
        // The tool itself ends at once; the child it leaves holds the output open. The limit is long:
        // only the short grace after the tool's end may end the wait.
        QTest::newRow("a tool that ends and leaves a child holding its output")
            << QByteArray("echo listing; sleep 100000 & echo $! >> \"$PIDS\"; exit 0") << 30 * 60 * 1000;
    }
    void aToolThatDoesNotFinishIsKilledWithItsChildren() {
        QFETCH(QByteArray, script);
        QFETCH(int, limitMs);
        QTemporaryDir dir;
        const QString pids = dir.filePath(QStringLiteral("pids"));
        // The script finds the file through its inherited environment; the variable is removed
        // again before any check can return.
        qputenv("PIDS", QFile::encodeName(pids));
        const std::optional<QByteArray> got =
            runTool(sh, {QStringLiteral("-c"), QString::fromUtf8(script)}, std::chrono::milliseconds(limitMs));
        qunsetenv("PIDS");
        // This holds for the last row too: its shell exits with status 0, but the output never
        // came to its end.
        QCOMPARE(got, std::nullopt);
        const QList<qint64> started = pidsIn(pids);
        // Without this check a script that recorded no pid would pass, as the loop below would
        // have nothing to look at.
        QVERIFY(!started.isEmpty());
        // Polls, since a killed process may take a moment to disappear or become a zombie.
        for (qint64 pid : started)
            QTRY_VERIFY2(ended(pid), qPrintable(QStringLiteral("process %1 still runs").arg(pid)));
    }

    // A tool that finishes well within its limit is not disturbed by it, nor are the children it
    // hands its output to and waits for.
    void aToolWithinItsLimitIsLeftAlone() {
        const auto got = runTool(sh, {QStringLiteral("-c"), QStringLiteral("sleep 0.2; seq 1 3 | cat; echo done")},
                                 std::chrono::seconds(60));
        QCOMPARE(got, std::optional<QByteArray>("1\n2\n3\ndone\n"));
    }
};

QTEST_GUILESS_MAIN(RunToolTest)
#include "tst_runtool.moc"
