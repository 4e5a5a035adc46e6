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

const QString sh = QStringLiteral("/bin/sh");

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
        QTest::newRow("a tool killed by a signal yields nothing")
            << sh << QStringList{"-c", "echo partial; kill -9 $$"} << false << QByteArray();
        QTest::newRow("a tool that exits with status 0 and prints nothing yields an empty output")
            << "/bin/true" << QStringList() << true << QByteArray();
        QTest::newRow("standard output is returned as it was written")
            << sh << QStringList{"-c", "printf 'one\\ntwo\\n'"} << true << QByteArray("one\ntwo\n");
        QTest::newRow("standard error is never part of the output")
            << sh << QStringList{"-c", "echo out; echo err >&2; echo more"} << true << QByteArray("out\nmore\n");
        QTest::newRow("bytes that are not text come back unchanged")
            << sh << QStringList{"-c", "printf '\\377\\000\\376'"} << true << QByteArray("\xff\0\xfe", 3);
        QTest::newRow("arguments with blanks, newlines and nothing in them arrive one by one")
            << "/usr/bin/printf" << QStringList{"[%s]", "two words", " edge ", "new\nline", "", "äöü", "$HOME", "*"}
            << true << QByteArray("[two words][ edge ][new\nline][][äöü][$HOME][*]");
        QTest::newRow("the executable path is the tool's first argument")
            << sh << QStringList{"-c", "printf %s \"$0\""} << true << QByteArray("/bin/sh");
        QTest::newRow("output far beyond a pipe buffer is read to its end")
            << "/usr/bin/seq" << QStringList{"1", "300000"} << true << numbers(300000);
    }

    void result() {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(bool, present);
        QFETCH(QByteArray, output);
        const std::optional<QByteArray> got = runTool(executable, arguments);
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
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(runTool(path, {}), std::nullopt);
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(runTool(path, {}), std::optional<QByteArray>("ran\n"));
    }

    // Descriptors we hold without close-on-exec must not reach the tool: it sees its stdin, the
    // pipe as stdout, the null device as stderr, and only what it opens itself.
    void theToolGetsNoDescriptorOfOurs() {
        QTemporaryDir dir;
        const QByteArray marker = QFile::encodeName(dir.filePath(QStringLiteral("marker")));
        const int open1 = open(marker.constData(), O_WRONLY | O_CREAT, 0644);
        int ends[2];
        QCOMPARE(pipe(ends), 0);
        QVERIFY(open1 >= 0);

        const auto listing =
            runTool(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), QStringLiteral("/proc/self/fd")});
        close(open1);
        close(ends[0]);
        close(ends[1]);
        QVERIFY(listing);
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
        std::vector<std::vector<std::optional<QByteArray>>> results(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&results, t] {
                for (int run = 0; run < 15; ++run)
                    results[t].push_back(runTool(QStringLiteral("/usr/bin/seq"),
                                                 {QStringLiteral("1"), QString::number(20000 + 1000 * t + run)}));
            });
        for (std::thread& worker : workers)
            worker.join();
        for (int t = 0; t < threads; ++t) {
            QCOMPARE(results[t].size(), std::size_t(15));
            for (int run = 0; run < 15; ++run)
                QCOMPARE(results[t][run], std::optional<QByteArray>(numbers(20000 + 1000 * t + run)));
        }
    }
};

QTEST_GUILESS_MAIN(RunToolTest)
#include "tst_runtool.moc"
