// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "TreeWalk.h"
#include "VolumeProbe.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

// The menu's purgeable row shows what the Trash on the watched volume holds, read by the real
// probe from a home folder of the test's own.
class TestPurgeableRow : public QObject {
    Q_OBJECT
private slots:
    void init() { clearPreferences(); }
    void theRowShowsTheTrashOnTheVolume();
    void theAccountsProbeReadsTheHomesTrash();
};

namespace {

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(text);
}

} // namespace

void TestPurgeableRow::theRowShowsTheTrashOnTheVolume() {
    Preferences().setDidSetupLogin(true);
    QTemporaryDir home;
    const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/film project")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/notes")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    writeText(trash + QStringLiteral("/files/film project/cut.mov"), QByteArray(8192, 'm'));
    writeText(trash + QStringLiteral("/files/notes/a.txt"), QByteArray(8192, 'n'));
    writeText(trash + QStringLiteral("/info/film project.trashinfo"), "[Trash Info]\nPath=/x\n");
    writeText(trash + QStringLiteral("/info/notes.trashinfo"), "[Trash Info]\nPath=/y\n");
    // The desktop's cache knows the film project's size; the notes folder is walked.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(trash + QStringLiteral("/info/film project.trashinfo")).constData(), &info), 0);
    writeText(trash + QStringLiteral("/directorysizes"),
              "2500000000 " + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + " film%20project\n");

    FakeClock clock;
    FakeNotifier notifier;
    FakeLoginItem login;
    Preferences preferences;
    QTemporaryDir state;
    int walks = 0;
    AppServices services;
    services.measureFolders = measureNothing(); // no walk of the machine's home
    services.clock = &clock;
    services.notifier = &notifier;
    services.loginItem = &login;
    services.preferences = &preferences;
    services.probe = volumeProbe(home.path(), trash, [&walks](int fd) {
        ++walks;
        return allocatedBytesBelow(fd);
    });
    services.volume = [] { return QStringLiteral("/"); };
    services.historyPath = state.filePath(QStringLiteral("history.csv"));
    AppDelegate delegate(services);

    delegate.monitor().checkNow();
    QCOMPARE(delegate.tray().purgeableAction()->text(), QStringLiteral("Zusätzlich bereinigbar: 2,5 GB"));
    QCOMPARE(walks, 1);
    delegate.monitor().checkNow();
    QCOMPARE(walks, 1);

    // Emptied, the Trash holds nothing.
    QVERIFY(QDir(trash + QStringLiteral("/files")).removeRecursively());
    QVERIFY(QDir(trash + QStringLiteral("/info")).removeRecursively());
    QVERIFY(QFile::remove(trash + QStringLiteral("/directorysizes")));
    delegate.monitor().checkNow();
    QCOMPARE(delegate.tray().purgeableAction()->text(), QStringLiteral("Zusätzlich bereinigbar: 0,0 GB"));
}

// The probe the program uses, on the test's home folder (HOME, see CMakeLists.txt): other Trash
// folders on the build machine's volume may add to it, so what the home's Trash adds is compared.
void TestPurgeableRow::theAccountsProbeReadsTheHomesTrash() {
    const QString home = QFile::decodeName(qgetenv("HOME"));
    const QString trash = home + QStringLiteral("/.local/share/Trash");
    QVERIFY(QDir(trash).removeRecursively() || !QFile::exists(trash));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    const VolumeProbe probe = watchedVolumeProbe();
    const std::optional<Capacity> empty = probe();
    QVERIFY(empty);

    writeText(trash + QStringLiteral("/files/big.iso"), QByteArray(3'000'000, 'i'));
    writeText(trash + QStringLiteral("/info/big.iso.trashinfo"), "[Trash Info]\nPath=/big.iso\n");
    struct stat file {
    }, info{};
    QCOMPARE(::lstat(QFile::encodeName(trash + QStringLiteral("/files/big.iso")).constData(), &file), 0);
    QCOMPARE(::lstat(QFile::encodeName(trash + QStringLiteral("/info/big.iso.trashinfo")).constData(), &info), 0);
    const std::optional<Capacity> full = probe();
    QVERIFY(full);
    QCOMPARE(full->purgeable - empty->purgeable, static_cast<std::int64_t>(file.st_blocks + info.st_blocks) * 512);
}

QTEST_MAIN(TestPurgeableRow)
#include "tst_purgeablerow.moc"
