// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileLock.h"
#include "WholeFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exercises takeFileLock: who may hold the lock, how long a second taker waits, and what is
// refused at the lock's name. The competing holder is either another descriptor in this process or
// a forked child that reports over one pipe and holds on until a second pipe closes or it is
// killed. All tests share one temporary folder, so init() clears leftovers and opens the folder
// afresh before each row.
const QByteArray kName = "file.lock";

// The lock held by a child process until release() (it ends) or kill() (it dies).
class ChildHolder {
public:
    // False when the child could not take the lock.
    bool start(int folder) {
        // The child writes one byte to ready, '1' if it got the lock, then blocks on release until
        // the parent closes its end.
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return false;
        // The lock is taken after the fork, in the child. An flock belongs to the open file, which
        // a fork shares, so a lock taken before it would stay held by the parent's copy.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]); // so that the parent's close ends the read below
            int error = 0;
            const UniqueFd lock = takeFileLock(folder, kName, 0, &error);
            const char taken = lock ? '1' : '0';
            char ignored;
            // The parent sends nothing, so the read returns 0 once its end is closed; an
            // interrupting signal just repeats it. _exit then ends the child without running the
            // test program's exit handlers a second time.
            if (::write(ready[1], &taken, 1) == 1)
                while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
                }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char taken = '0';
        // The parent's copy of the write end is closed by now, so if the child died early or the
        // fork failed, this read ends with 0 bytes instead of hanging.
        const bool heard = ::read(ready[0], &taken, 1) == 1;
        ::close(ready[0]);
        return pid_ > 0 && heard && taken == '1';
    }
    // On return the child has been waited for, so its lock is surely gone. The exchange to -1
    // keeps the destructor from closing the same descriptor again.
    void release() {
        ::close(std::exchange(release_, -1));
        reap();
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        reap();
    }
    // Covers a test that returns early on a failed check: a child still running is killed and
    // reaped. The test on pid_ matters, as kill() with -1 would signal all processes the user may
    // signal.
    ~ChildHolder() {
        if (pid_ > 0)
            kill();
        if (release_ >= 0)
            ::close(release_);
    }

private:
    void reap() {
        if (pid_ > 0)
            ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }

    pid_t pid_ = -1;
    int release_ = -1;
};

enum class Holder { descriptorHere, childProcess };
enum class Release { closed, holderDied, never };

} // namespace

Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(Release)

// An flock that other programs honour too: one holder at a time, gone with its holder.
class TestFileLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void oneHolderAtATime_data();
    void oneHolderAtATime();
    void aLockReleasedDuringTheWaitIsTaken();
    void onlyARegularFileOfTheUsersIsLocked_data();
    void onlyARegularFileOfTheUsersIsLocked();

private:
    UniqueFd folder_;
    QTemporaryDir dir_;
};

// Qt Test calls this before each data row, not just once per test function.
void TestFileLock::init() {
    QVERIFY(dir_.isValid());
    QFile::remove(dir_.filePath(QString::fromLatin1(kName)));
    QFile::remove(dir_.filePath(QStringLiteral("target")));
    folder_ = UniqueFd(::open(QFile::encodeName(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(folder_);
}

void TestFileLock::oneHolderAtATime_data() {
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<Release>("release");
    QTest::newRow("another descriptor of this process keeps it") << Holder::descriptorHere << Release::never;
    QTest::newRow("another process keeps it") << Holder::childProcess << Release::never;
    QTest::newRow("closing the other descriptor gives it up") << Holder::descriptorHere << Release::closed;
    QTest::newRow("the other process ending gives it up") << Holder::childProcess << Release::closed;
    QTest::newRow("the other process killed gives it up") << Holder::childProcess << Release::holderDied;
}

void TestFileLock::oneHolderAtATime() {
    QFETCH(Holder, holder);
    QFETCH(Release, release);
    int error = 0;
    UniqueFd here;
    ChildHolder child;
    if (holder == Holder::descriptorHere) {
        here = takeFileLock(folder_.get(), kName, 0, &error);
        QVERIFY(here);
    } else {
        QVERIFY(child.start(folder_.get()));
    }
    struct stat info {};
    // The lock file must exist by now with mode exactly 0600; the mask includes the setuid, setgid
    // and sticky bits too.
    QCOMPARE(::fstatat(folder_.get(), kName.constData(), &info, AT_SYMLINK_NOFOLLOW), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));

    if (release == Release::never) {
        // The second taker waits its time, then is told the lock is held.
        QElapsedTimer waited;
        waited.start();
        // Cleared so that the code checked below can only come from the second taker.
        error = 0;
        QVERIFY(!takeFileLock(folder_.get(), kName, 200, &error));
        QCOMPARE(error, EWOULDBLOCK);
        QVERIFY2(waited.elapsed() >= 200, qPrintable(QString::number(waited.elapsed())));
        return;
    }
    if (holder == Holder::descriptorHere)
        here.reset();
    else if (release == Release::closed)
        child.release();
    else
        child.kill();
    // A wait of 0 suffices, because release() and kill() return only after the child has ended.
    QVERIFY(takeFileLock(folder_.get(), kName, 0, &error));
}

void TestFileLock::aLockReleasedDuringTheWaitIsTaken() {
    ChildHolder child;
    QVERIFY(child.start(folder_.get()));
    QElapsedTimer waited;
    waited.start();
    // Let go after 100 ms, on a thread of its own so that this one can wait meanwhile.
    std::thread letGo([&child] {
        ::usleep(100'000);
        child.release();
    });
    int error = 0;
    // The lock comes free after about 100 ms and the taker may wait 10 s; finishing within 5 s
    // shows that it noticed the release rather than sitting out its time.
    const UniqueFd lock = takeFileLock(folder_.get(), kName, 10'000, &error);
    // Joined before any check, since a failing QVERIFY returns and destroying a thread not yet
    // joined ends the program.
    letGo.join();
    QVERIFY(lock);
    QVERIFY2(waited.elapsed() < 5'000, qPrintable(QString::number(waited.elapsed())));
}

void TestFileLock::onlyARegularFileOfTheUsersIsLocked_data() {
    QTest::addColumn<QString>("inPlace"); // what stands at the lock's name
    QTest::addColumn<int>("error");
    QTest::newRow("a symlink, even to a file of the user's") << "symlink" << ELOOP;
    // A plain open of a FIFO for reading or writing waits for the other side, which never comes
    // here.
    QTest::newRow("a FIFO, without blocking on it") << "fifo" << int(kRefusedNotARegularFile);
    QTest::newRow("a folder") << "folder" << EISDIR;
    QTest::newRow("a file of another user's") << "foreign" << int(kRefusedFileOfAnotherUser);
}

void TestFileLock::onlyARegularFileOfTheUsersIsLocked() {
    QFETCH(QString, inPlace);
    QFETCH(int, error);
    const QByteArray path = QFile::encodeName(dir_.filePath(QString::fromLatin1(kName)));
    const QByteArray target = QFile::encodeName(dir_.filePath(QStringLiteral("target")));
    if (inPlace == QLatin1String("symlink")) {
        QFile file(QString::fromLocal8Bit(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(::symlink(target.constData(), path.constData()), 0);
    } else if (inPlace == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (inPlace == QLatin1String("folder")) {
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
    } else {
        // As root, any other owner makes the file foreign; without root the chown would fail, so
        // the row is skipped.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QFile file(QString::fromLocal8Bit(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    }
    int got = 0;
    QVERIFY(!takeFileLock(folder_.get(), kName, 0, &got));
    QCOMPARE(got, error);
    // Removing it here also shows that the refusal left it in place. A folder needs rmdir, and the
    // file removal in init() would not clear it for the next row.
    if (inPlace == QLatin1String("folder"))
        QCOMPARE(::rmdir(path.constData()), 0);
    else
        QCOMPARE(::unlink(path.constData()), 0);
}

QTEST_APPLESS_MAIN(TestFileLock)
#include "tst_filelock.moc"
