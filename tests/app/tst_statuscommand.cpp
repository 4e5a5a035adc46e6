// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Runs the built program as a child process and compares its exit code and output with what the
// test finds out for itself through statvfs() and the password database. runProgram() gives the
// child an environment of its own, so language and HOME don't depend on who runs the test. The
// data rows name a home either as a path or by a marker, "locked" or "shm", which the test
// replaces with a folder it creates. Rows that need a second user are skipped unless the test runs
// as root.
const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
// An account with no rights of its own on the test's files.
constexpr uid_t kUnprivileged = 65534;

std::optional<qint64> totalBytesOf(const QString& path) {
    struct statvfs info {};
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // f_blocks counts units of f_frsize, not of f_bsize: 1000 blocks of 4096 bytes are 4,096,000
    // bytes. Both factors are widened first so that the product is computed in 64 bits.
    return static_cast<qint64>(info.f_blocks) * static_cast<qint64>(info.f_frsize);
}

QString passwordDatabaseHome() {
    // The entry belongs to the C library and a later lookup may overwrite it, so the path is
    // copied out at once. No entry gives a null string.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

struct Run {
    // Stays -1 when the program didn't start, ran too long or crashed, which matches neither of
    // the exit codes the tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The built program with `arguments`, HOME set to `home` (unset when null), as this user or, with
// `unprivileged`, as kUnprivileged through setpriv.
Run runProgram(const QStringList& arguments, const QString& home, bool unprivileged) {
    // Starts out empty, not as a copy of the test's environment, so the tester's own HOME can't
    // slip in when `home` is null.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The expected messages are German.
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    // Null and empty differ here: an empty but non-null string would still set HOME, to nothing.
    if (!home.isNull())
        env.insert(QStringLiteral("HOME"), home);
    QProcess program;
    program.setProcessEnvironment(env);
    if (unprivileged) {
        const QString id = QString::number(kUnprivileged);
        // setpriv changes the ids and then becomes the program, so the exit code and output read
        // below are the program's. Root's supplementary groups are dropped too, as they could
        // still open files to it.
        program.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                  QStringLiteral("--clear-groups"), kProgram} +
                          arguments);
    } else {
        program.start(kProgram, arguments);
    }
    Run run;
    // Also false when the program could not be started at all, not just after the 60 seconds.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

} // namespace

// `halvory --status` as scripts run it: the figures of the home's volume, or exit 1 and a message,
// never another volume's figures.
class TestStatusCommand : public QObject {
    Q_OBJECT
private slots:
    void anUnreadableHomeIsAnError_data();
    void anUnreadableHomeIsAnError();
    void theHomesVolumeIsTheOneReported_data();
    void theHomesVolumeIsTheOneReported();
};

void TestStatusCommand::anUnreadableHomeIsAnError_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<bool>("json");
    QTest::newRow("a home that does not exist") << "/nonexistent" << false << false;
    QTest::newRow("a home that does not exist, as JSON") << "/nonexistent" << false << true;
    // QTemporaryDir makes its folder 0700: the user cannot pass it on the way to the home.
    QTest::newRow("a home behind a folder the user cannot enter") << "locked" << true << false;
    QTest::newRow("a home behind a folder the user cannot enter, as JSON") << "locked" << true << true;
}

void TestStatusCommand::anUnreadableHomeIsAnError() {
    QFETCH(QString, home);
    QFETCH(bool, unprivileged);
    QFETCH(bool, json);
    if (unprivileged && geteuid() != 0)
        QSKIP("needs root to run the program as another user");
    QTemporaryDir locked;
    if (home == QLatin1String("locked")) {
        home = locked.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        // The home itself belongs to the unprivileged account, so what keeps it out is the folder
        // above.
        QCOMPARE(::chown(QFile::encodeName(home).constData(), kUnprivileged, kUnprivileged), 0);
        // Makes sure of the row's premise: with an execute bit for group or others the account
        // could pass, and the run would prove nothing.
        QCOMPARE(QFileInfo(locked.path()).permissions() & (QFile::ExeOther | QFile::ExeGroup), QFile::Permissions());
    }
    QStringList arguments{QStringLiteral("--status")};
    if (json)
        arguments << QStringLiteral("--json");
    const Run run = runProgram(arguments, home, unprivileged);
    QCOMPARE(run.exitCode, 1);
    // Standard output stays empty with --json as well, so a script finds no half answer to parse.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("Der Speicherplatz von %1 kann nicht gelesen werden.\n").arg(home));
}

void TestStatusCommand::theHomesVolumeIsTheOneReported_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("unprivileged");
    // /dev/shm is a file system of its own on Linux: its total tells it from the root's.
    QTest::newRow("a home on a file system of its own") << "shm" << false;
    QTest::newRow("an unprivileged user's home on a file system of its own") << "shm" << true;
    QTest::newRow("HOME unset: the password database's home, as before") << QString() << false;
}

void TestStatusCommand::theHomesVolumeIsTheOneReported() {
    QFETCH(QString, home);
    QFETCH(bool, unprivileged);
    if (unprivileged && geteuid() != 0)
        QSKIP("needs root to run the program as another user");
    std::optional<QTemporaryDir> shm;
    if (home == QLatin1String("shm")) {
        const std::optional<qint64> shmTotal = totalBytesOf(QStringLiteral("/dev/shm"));
        // Equal totals are taken to mean the same volume. Two separate volumes of equal size are
        // skipped as well, since the total could not tell which one was reported.
        if (!shmTotal || shmTotal == totalBytesOf(QStringLiteral("/")))
            QSKIP("/dev/shm is not a file system of its own here");
        // Created only for the rows that need it; the optional keeps the folder until the test
        // ends, after the program has run.
        shm.emplace(QStringLiteral("/dev/shm/halvory-status-XXXXXX"));
        QVERIFY(shm->isValid());
        home = shm->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        // Opens the 0700 folder so that the unprivileged account can reach its home inside.
        QCOMPARE(::chmod(QFile::encodeName(shm->path()).constData(), 0755), 0);
        // Root hands the home to the unprivileged account; anyone else names their own ids, which
        // needs no special rights.
        QCOMPARE(::chown(QFile::encodeName(home).constData(), geteuid() == 0 ? kUnprivileged : getuid(),
                         geteuid() == 0 ? kUnprivileged : getgid()),
                 0);
    }
    const QString expectedHome = home.isNull() ? passwordDatabaseHome() : home;
    const std::optional<qint64> total = totalBytesOf(expectedHome);
    if (!total)
        QSKIP("the password database's home cannot be read here");

    const Run run = runProgram({QStringLiteral("--status"), QStringLiteral("--json")}, home, unprivileged);
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out).object();
    // The total is fixed and compared exactly. Free space can change between the two readings, so
    // it only has to be above zero.
    QCOMPARE(object.value(QStringLiteral("total_bytes")).toInteger(), *total);
    QVERIFY2(object.value(QStringLiteral("free_bytes")).toInteger() > 0, run.out.constData());
}

QTEST_GUILESS_MAIN(TestStatusCommand)
#include "tst_statuscommand.moc"
