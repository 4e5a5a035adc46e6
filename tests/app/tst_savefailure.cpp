// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "ModalAnswer.h"
#include "SmallFileSystem.h"
#include "ThisProgramAgain.h"
#include "WholeFile.h"
#include "platform/XdgAutostart.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The comment line and the uneven spacing around the equals signs would be lost if the file were
// written anew from its values, so comparing bytes shows that it was left alone. It ends inside
// [General], which lets tests append further keys.
const QByteArray kHandWritten = "# by hand\n[General]\nyellowGB=120\nredGB = 60\n";

// A failed open is passed over silently; the callers notice it when they later compare the file's
// contents.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

// Run in a child as another user: a launch with the real autostart entry, then one threshold
// saved; prints what happened on one line (alerts: those the launch brought).
int launchAsChild() {

    AutostartRig rig(QStringLiteral("/usr/bin/halvory"));
    AppDelegate& delegate = rig.delegate;
    QStringList alerts;
    ModalAnswer answer([&alerts](QWidget* box) {
        alerts += readAlert(box).informative;
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    });
    delegate.start();
    QTest::qWait(200); // a queued alert would show now; this child is not timed by anything
    const qsizetype toldAtLaunch = alerts.size();
    const PreferenceSaveResult result = rig.preferences.setThresholds(99, rig.preferences.redGB());
    std::printf("readable=%d registered=%d save=%d yellow=%g alerts=%lld\n", rig.preferences.readable() ? 1 : 0,
                QFileInfo::exists(rig.autostart.entryPath()) ? 1 : 0, result.failure ? result.failure->error : 0,
                rig.preferences.yellowGB(), static_cast<long long>(toldAtLaunch));
    for (const QString& alert : alerts)
        std::printf("alert: %s\n", alert.toUtf8().constData());
    return 0;
}

} // namespace

// Failed saves as the user meets them: the alert that names the file and the reason, once per
// kind; the value holding for the session; the first launch that keeps out of the way.
class TestSaveFailure : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aFullDiskIsToldOnceAndTheValuesHold();
    void anotherReasonIsToldAgain();
    void aDiskFullAgainAfterASaveIsToldAgain();
    void firstLaunchOnAFullDiskRegistersNothingAndTellsOnce();
    void firstLaunchOnAFullDiskRegistersOnceTheFlagIsStored();
    void firstLaunchWithAFolderInPlaceOfTheFileRegistersNothing();
    void asAnotherUser_data();
    void asAnotherUser();
    void aHandEditAfterAFailedSaveWins_data();
    void aHandEditAfterAFailedSaveWins();
    void aConfigFolderLinkedIntoAnotherUsersFolderIsNotWrittenInto();

private:
    bool mountConfig(int spareBlocks, const QByteArray& text);
    // Kept here so that the mount outlasts mountConfig and stays until cleanup. It is null in
    // tests that do not mount anything.
    std::unique_ptr<SmallFileSystem> disk_;
    QByteArray savedConfigHome_;
};

// Qt Test runs this before each test and each data row, and cleanup after it even when the test
// fails or is skipped, so a changed config folder does not leak into the next one.
void TestSaveFailure::init() {
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
}

void TestSaveFailure::cleanup() {
    // The variable is put back before the file system goes, so it does not point at a path that is
    // being taken down.
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    disk_.reset();
}

// Points the preferences at a small file system holding `text` (none when null) with that many
// blocks to spare; false when mounting is refused.
bool TestSaveFailure::mountConfig(int spareBlocks, const QByteArray& text) {
    // The object is kept even when mounting fails, because the callers read its error for their
    // skip message.
    disk_ = std::make_unique<SmallFileSystem>();
    if (!disk_->mounted())
        return false;
    // Must come before the first use of defaultPath below, and before the test builds its rig, so
    // that both land on the small disk.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk_->path()));
    QDir().mkpath(QFileInfo(Preferences::defaultPath()).path());
    // Made while there is still room, so that a missing autostart entry later cannot be put down
    // to a missing folder.
    QDir().mkpath(disk_->path() + QStringLiteral("/autostart"));
    if (!text.isNull())
        writeFile(Preferences::defaultPath(), text);
    // Filled last, since the folders and the file above need blocks themselves.
    return disk_->fillToSpareBlocks(spareBlocks);
}

void TestSaveFailure::aFullDiskIsToldOnceAndTheValuesHold() {
    if (!mountConfig(0, kHandWritten + "didSetupLogin=true\n"))
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk_->error()));
    const QByteArray before = preferenceFileText();
    AppRig rig;
    rig.delegate.start();
    QList<SeenAlert> seen;
    ModalAnswer answer([&seen](QWidget* box) {
        if (box->findChild<QLineEdit*>(QStringLiteral("yellowField"))) {
            box->findChild<QLineEdit*>(QStringLiteral("yellowField"))->setText(QStringLiteral("90"));
            box->findChild<QLineEdit*>(QStringLiteral("redField"))->setText(QStringLiteral("30,5"));
        } else {
            seen += readAlert(box);
        }
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    });

    QAction* fifteen = rig.delegate.tray().intervalSubmenu()->actions().at(2);
    fifteen->trigger();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].message, QStringLiteral("Einstellung konnte nicht gesichert werden"));
    QCOMPARE(seen[0].informative, QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2. Die Änderung "
                                                 "gilt, bis Halvory beendet wird.")
                                      .arg(Preferences::defaultPath(), QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QVERIFY(fifteen->isChecked());
    QCOMPARE(rig.delegate.monitor().timer()->interval(), 15 * 60 * 1000);

    rig.delegate.tray().showValueAction()->trigger();
    rig.delegate.thresholds().edit();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(rig.preferences.showValueInTray(), false);
    QCOMPARE(rig.preferences.yellowGB(), 90.0);
    QCOMPARE(rig.preferences.redGB(), 30.5);
    QCOMPARE(rig.delegate.tray().thresholdAction()->text(), QStringLiteral("Warnung: Gelb < 90,0 GB · Rot < 30,5 GB"));
    QCOMPARE(preferenceFileText(), before);
    QCOMPARE(QDir(QFileInfo(Preferences::defaultPath()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("halvory.conf")});
}

void TestSaveFailure::anotherReasonIsToldAgain() {
    if (!mountConfig(0, kHandWritten + "didSetupLogin=true\n"))
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk_->error()));
    AppRig rig;
    rig.delegate.start();
    QList<SeenAlert> seen;
    ModalAnswer answer(readAndAccept(seen));
    rig.delegate.tray().intervalSubmenu()->actions().at(3)->trigger();
    rig.delegate.tray().intervalSubmenu()->actions().at(4)->trigger();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(::mount(nullptr, QFile::encodeName(disk_->path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
             0);
    rig.delegate.tray().intervalSubmenu()->actions().at(0)->trigger();
    rig.delegate.tray().intervalSubmenu()->actions().at(2)->trigger();
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[1].informative.contains(QString::fromLocal8Bit(std::strerror(EROFS))),
             qPrintable(seen[1].informative));
    QCOMPARE(rig.preferences.intervalMinutes(), 15.0);
}

// A save that succeeds ends the episode: the disk filling up again later is news to the user.
void TestSaveFailure::aDiskFullAgainAfterASaveIsToldAgain() {
    if (!mountConfig(0, kHandWritten + "didSetupLogin=true\n"))
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk_->error()));
    AppRig rig;
    rig.delegate.start();
    QList<SeenAlert> seen;
    ModalAnswer answer(readAndAccept(seen));
    QMenu* intervals = rig.delegate.tray().intervalSubmenu();
    intervals->actions().at(2)->trigger();
    intervals->actions().at(3)->trigger();
    QCOMPARE(seen.size(), 1);

    QVERIFY(disk_->releaseBlocks(16));
    intervals->actions().at(4)->trigger();
    QCOMPARE(preferenceOnDisk("intervalMinutes"), QByteArray("60"));
    QCOMPARE(seen.size(), 1);

    QVERIFY(disk_->fillToSpareBlocks(0));
    intervals->actions().at(0)->trigger();
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[1].informative.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             qPrintable(seen[1].informative));
    QCOMPARE(preferenceOnDisk("intervalMinutes"), QByteArray("60"));
    QCOMPARE(rig.preferences.intervalMinutes(), 1.0);
}

void TestSaveFailure::firstLaunchOnAFullDiskRegistersNothingAndTellsOnce() {
    if (!mountConfig(0, kHandWritten))
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk_->error()));
    const QByteArray before = preferenceFileText();
    AutostartRig rig(QStringLiteral("/usr/bin/halvory"));
    AppDelegate& delegate = rig.delegate;
    QList<SeenAlert> seen;
    ModalAnswer answer(readAndAccept(seen));
    delegate.start();
    QCOMPARE(seen.size(), 0); // told once the launch is through
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    QVERIFY2(seen[0].informative.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             qPrintable(seen[0].informative));
    QVERIFY(!QFileInfo::exists(rig.autostart.entryPath()));
    QVERIFY(!delegate.tray().loginAction()->isChecked());
    QCOMPARE(preferenceFileText(), before);
    // Within this session the flag holds: the check mark's command is the only way to register.
    QVERIFY(rig.preferences.didSetupLogin());
}

// The flag could not be stored at the first launch; once there is room again, the next check
// stores it and the entry is made, as a first launch with room would have done.
void TestSaveFailure::firstLaunchOnAFullDiskRegistersOnceTheFlagIsStored() {
    if (!mountConfig(0, kHandWritten))
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk_->error()));
    AutostartRig rig(QStringLiteral("/usr/bin/halvory"));
    QList<SeenAlert> seen;
    ModalAnswer answer(readAndAccept(seen));
    rig.delegate.start();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    rig.delegate.monitor().checkNow(); // still full: nothing changes, nothing more is told
    QVERIFY(!QFileInfo::exists(rig.autostart.entryPath()));
    QVERIFY(!preferenceOnDisk("didSetupLogin"));

    QVERIFY(disk_->releaseBlocks(16));
    rig.delegate.monitor().checkNow();
    QCOMPARE(preferenceOnDisk("didSetupLogin"), QByteArray("true"));
    QCOMPARE(rig.autostart.status(), LoginItem::Status::enabled);
    QVERIFY(rig.delegate.tray().loginAction()->isChecked());
    QCOMPARE(seen.size(), 1);
    // Only once: a later launch finds the flag and leaves the entry to the user.
    QVERIFY(QFile::remove(rig.autostart.entryPath()));
    AutostartRig later(QStringLiteral("/usr/bin/halvory"));
    later.delegate.start();
    QVERIFY(!QFileInfo::exists(later.autostart.entryPath()));
}

void TestSaveFailure::firstLaunchWithAFolderInPlaceOfTheFileRegistersNothing() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QVERIFY(QDir().mkpath(Preferences::defaultPath() + QStringLiteral("/inside")));
    AppRig rig;
    ModalAnswer answer([](QWidget* box) { clickAlertButton(box, QDialogButtonBox::AcceptRole); });
    rig.delegate.start();
    QTest::qWait(50);
    QCOMPARE(rig.login.registerCalls, 0);
    QCOMPARE(answer.answered, 0);
    QVERIFY(QFileInfo(Preferences::defaultPath() + QStringLiteral("/inside")).isDir());
}

// Permission bits bind every user but root, so the program runs as nobody here.
void TestSaveFailure::asAnotherUser_data() {
    QTest::addColumn<bool>("folderIsTheirs"); // else root's, 0755
    QTest::addColumn<mode_t>("fileMode");     // the file is root's
    QTest::addColumn<bool>("fileIsALink");    // to root's file in a folder of theirs
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("reason"); // of the alert, where there is one
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    QTest::newRow("a file they may not read: not replaced, nothing registered, nothing told")
        << true << mode_t(0600) << false << QByteArray("readable=0 registered=0 save=13 yellow=99 alerts=0\n")
        << QString();
    QTest::newRow("a folder they may not write to: nothing registered, told once")
        << false << mode_t(0644) << false << QByteArray("readable=1 registered=0 save=13 yellow=99 alerts=1\n")
        << denied;
    QTest::newRow("a link to another user's file, writable to all: left alone, told once with why")
        << true << mode_t(0666) << true << QByteArray("readable=1 registered=0 save=-3 yellow=99 alerts=1\n")
        << systemReason(kRefusedLinkToAnotherUsersFile);
}

void TestSaveFailure::asAnotherUser() {
    QFETCH(bool, folderIsTheirs);
    QFETCH(mode_t, fileMode);
    QFETCH(bool, fileIsALink);
    QFETCH(QByteArray, expected);
    QFETCH(QString, reason);
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty() || ::geteuid() != 0)
        QSKIP("needs root and setpriv (util-linux) to run as another user");
    QTemporaryDir root;
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    const QString config = root.filePath(QStringLiteral("config"));
    const QString folder = config + QStringLiteral("/halvory");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/autostart")));
    for (const QString& path : {config, folder, config + QStringLiteral("/autostart")}) {
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        if (folderIsTheirs)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    }
    const QString link = folder + QStringLiteral("/halvory.conf");
    // The link's folder is theirs too, so that only the file's owner is wrong.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534) == 0);
    const QString file = fileIsALink ? elsewhere + QStringLiteral("/foreign.conf") : link;
    writeFile(file, kHandWritten);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), fileMode) == 0);
    if (fileIsALink)
        QVERIFY(QFile::link(file, link));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("launch"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("HOME"), root.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(env);
    startThisProgramAgain(child, setpriv);
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    QCOMPARE(out.left(out.indexOf('\n') + 1), expected);
    if (expected.contains("alerts=1"))
        QVERIFY2(out.contains(QFile::encodeName(link)) && out.contains(reason.toUtf8()), out.constData());
    QCOMPARE(fileBytes(file), kHandWritten);
    QCOMPARE(QFileInfo(file).ownerId(), 0u);
    QCOMPARE(QFileInfo(link).isSymLink(), fileIsALink);
    QVERIFY(!QFileInfo::exists(config + QStringLiteral("/autostart/halvory.desktop")));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("halvory.conf")});
}

// The save failed, then the user edited the file by hand: key by key, the newer word wins. A hand
// edit of the interval replaces the unsaved value and is not written over once there is room
// again; an unsaved value whose key the edit left alone is kept and saved then.
void TestSaveFailure::aHandEditAfterAFailedSaveWins_data() {
    QTest::addColumn<QByteArray>("line");           // of the file, as it was
    QTest::addColumn<QByteArray>("edited");         // as the user wrote it by hand
    QTest::addColumn<double>("interval");           // in force after the next check
    QTest::addColumn<QByteArray>("intervalOnDisk"); // once there is room again
    QTest::newRow("the interval edited by hand: its 30 wins over the unsaved 15")
        << QByteArray("intervalMinutes=5\n") << QByteArray("intervalMinutes=30\n") << 30.0 << QByteArray("30");
    QTest::newRow("another key edited by hand: the unsaved 15 stays and is saved")
        << QByteArray("yellowGB=120\n") << QByteArray("yellowGB=130\n") << 15.0 << QByteArray("15");
}

void TestSaveFailure::aHandEditAfterAFailedSaveWins() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, edited);
    QFETCH(double, interval);
    QFETCH(QByteArray, intervalOnDisk);
    const QByteArray text = "[General]\nyellowGB=120\nredGB=60\ndidSetupLogin=true\nintervalMinutes=5\n";
    if (!mountConfig(0, text))
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk_->error()));
    AppRig rig;
    rig.delegate.start();
    QList<SeenAlert> seen;
    ModalAnswer answer(readAndAccept(seen));
    rig.delegate.tray().intervalSubmenu()->actions().at(2)->trigger(); // 15 minutes, not saved
    QCOMPARE(seen.size(), 1);
    QCOMPARE(rig.preferences.intervalMinutes(), 15.0);

    // Written in place, as an editor may: the file's own block has room on the full disk.
    QByteArray byHand = text;
    byHand.replace(line, edited);
    writeFile(Preferences::defaultPath(), byHand);
    QCOMPARE(preferenceFileText(), byHand);
    rig.delegate.monitor().checkNow();
    QCOMPARE(rig.preferences.intervalMinutes(), interval);
    QCOMPARE(rig.delegate.monitor().timer()->interval(), int(interval * 60 * 1000));
    QCOMPARE(rig.preferences.yellowGB(), preferenceValue(byHand, "yellowGB")->toDouble());

    QVERIFY(disk_->releaseBlocks(16));
    rig.delegate.monitor().checkNow();
    QCOMPARE(preferenceOnDisk("intervalMinutes"), std::optional<QByteArray>(intervalOnDisk));
    QCOMPARE(preferenceOnDisk("yellowGB"), preferenceValue(byHand, "yellowGB"));
    QCOMPARE(rig.preferences.intervalMinutes(), interval);
    QVERIFY(!rig.preferences.holdsUnsavedValues());
    QCOMPARE(seen.size(), 1);
}

// ~/.config/halvory linked to another user's folder that anyone may write to: no file is made
// there, and the user is told once, as for a file that is not theirs.
void TestSaveFailure::aConfigFolderLinkedIntoAnotherUsersFolderIsNotWrittenInto() {
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    QTemporaryDir root;
    const QString config = root.filePath(QStringLiteral("config"));
    const QString foreign = root.filePath(QStringLiteral("foreign"));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/autostart")));
    QVERIFY(QDir().mkpath(foreign));
    QCOMPARE(::chmod(QFile::encodeName(foreign).constData(), 0777), 0);
    QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 4242, 4242), 0); // a user nobody is
    QVERIFY(QFile::link(foreign, config + QStringLiteral("/halvory")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));

    AutostartRig rig(QStringLiteral("/usr/bin/halvory"));
    QList<SeenAlert> seen;
    ModalAnswer answer(readAndAccept(seen));
    rig.delegate.start(); // the first launch stores its flag
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    QVERIFY2(seen[0].informative.contains(Preferences::defaultPath()) &&
                 seen[0].informative.contains(systemReason(kRefusedFolderOfAnotherUser)),
             qPrintable(seen[0].informative));
    rig.delegate.tray().intervalSubmenu()->actions().at(2)->trigger();
    rig.delegate.monitor().checkNow();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(rig.preferences.intervalMinutes(), 15.0);
    QVERIFY(QDir(foreign).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(!QFileInfo::exists(rig.autostart.entryPath()));
}

// The application object comes first for both roles, since the child also builds the tray and
// alerts. The child returns before qExec, so its result is the first line the parent reads.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariable("HALVORY_TEST_CHILD") == QLatin1String("launch"))
        return launchAsChild();
    TestSaveFailure test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefailure.moc"
