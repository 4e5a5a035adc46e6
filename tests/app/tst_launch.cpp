// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "ModalAnswer.h"
#include "SmallFileSystem.h"
#include "platform/XdgAutostart.h"
#include "ui/AppIcon.h"

#include <QDir>
#include <QtTest>

// The launch sequence: first-run start at login, the login check mark, the icon before the first
// figures and the demonstration hook.
class TestLaunch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstLaunchSetsTheFlagThenRegistersOnce();
    void aFailedFirstRegistrationIsSilentAndNeverRetried();
    void loginCheckMarkAtLaunch_data();
    void loginCheckMarkAtLaunch();
    void autostartEntryIsWrittenOnlyAtTheFirstLaunch();
    void aSwitchedOffEntryStaysOffThroughTheFirstLaunch_data();
    void aSwitchedOffEntryStaysOffThroughTheFirstLaunch();
    void anUnwritableAutostartFolderShowsTheReason();
    void theTrayShowsTheAppIconUntilACheckHasFigures();
    void demoMenuOpensTheMenu();
    void demoThresholdsOpensTheDialog();
    void otherDemoValuesDoNothing_data();
    void otherDemoValuesDoNothing();
    void aLaterLaunchBringsTheOpenDialogForwardWithItsToken();
};

// Lets the status be used as a column of test data, which `QFETCH` reads back by its type.
Q_DECLARE_METATYPE(LoginItem::Status)

namespace {

// The folder lies below the user's configuration location, which on Linux follows
// `XDG_CONFIG_HOME`. `init()` deletes it with all its contents, so the tests need a configuration
// location of their own.
QString autostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

} // namespace

// Qt Test calls this before each test function and again before each data row, so every case
// begins as a first launch. The path is removed both as a folder and as a file, because one test
// puts a plain file there, which `removeRecursively()` does not delete.
void TestLaunch::init() {
    clearPreferences();
    QDir(autostartFolder()).removeRecursively();
    QFile::remove(autostartFolder());
}

void TestLaunch::firstLaunchSetsTheFlagThenRegistersOnce() {
    QVERIFY(!Preferences().didSetupLogin());
    {
        // The inner scope ends the first launch completely before the second begins; only the
        // stored preferences carry over.
        AppRig first;
        first.delegate.start();
        QCOMPARE(first.login.registerCalls, 1);
        // The flag has to be stored before the attempt, so that an attempt that fails or is cut
        // short still counts as the only one.
        QVERIFY(first.login.flagSetBeforeRegister);
        QVERIFY(first.delegate.tray().loginAction()->isChecked());
    }
    QCOMPARE(preferenceOnDisk("didSetupLogin"), QByteArray("true"));

    AppRig second;
    second.delegate.start();
    // The second rig has its own fake login item, which nothing has registered. The missing tick
    // therefore shows that the flag alone held back another registration.
    QCOMPARE(second.login.registerCalls, 0);
    QVERIFY(!second.delegate.tray().loginAction()->isChecked());
}

void TestLaunch::aFailedFirstRegistrationIsSilentAndNeverRetried() {
    // No alert is expected. If one appeared, it would be closed and counted instead of holding up
    // the test in its modal loop.
    ModalAnswer answer([](QWidget* box) { clickAlertButton(box, QDialogButtonBox::AcceptRole); });
    {
        AppRig first;
        first.login.failing = true;
        first.delegate.start();
        QCOMPARE(first.login.registerCalls, 1);
        QVERIFY(!first.delegate.tray().loginAction()->isChecked());
    }
    AppRig second;
    // The item would fail again here, so the zero calls show that no second attempt was made, not
    // that one succeeded.
    second.login.failing = true;
    second.delegate.start();
    QCOMPARE(second.login.registerCalls, 0);
    QCOMPARE(answer.answered, 0);
}

void TestLaunch::loginCheckMarkAtLaunch_data() {
    QTest::addColumn<LoginItem::Status>("status");
    QTest::addColumn<bool>("checked");
    QTest::newRow("enabled is ticked") << LoginItem::Status::enabled << true;
    QTest::newRow("not registered is not ticked") << LoginItem::Status::notRegistered << false;
    QTest::newRow("requires approval is not ticked") << LoginItem::Status::requiresApproval << false;
    QTest::newRow("not found is not ticked") << LoginItem::Status::notFound << false;
    QTest::newRow("switched off is not ticked") << LoginItem::Status::disabled << false;
}

void TestLaunch::loginCheckMarkAtLaunch() {
    QFETCH(LoginItem::Status, status);
    QFETCH(bool, checked);
    // With the flag already set, `start()` does not register, so the tick can come only from the
    // status given below.
    Preferences().setDidSetupLogin(true);
    AppRig rig;
    rig.login.current = status;
    rig.delegate.start();
    QCOMPARE(rig.delegate.tray().loginAction()->isChecked(), checked);
    QCOMPARE(rig.login.registerCalls, 0);
}

void TestLaunch::autostartEntryIsWrittenOnlyAtTheFirstLaunch() {
    XdgAutostart autostart(QCoreApplication::applicationFilePath());
    // One call is one launch: everything is built anew except `autostart`, whose entry on disk is
    // what the launches share. The delegate is declared last and so destroyed first, before the
    // clock and the notifier it was given pointers to. The tick is read out as a bool before that
    // happens.
    const auto launch = [&autostart] {
        FakeClock clock;
        FakeNotifier notifier;
        AppServices services;
        services.measureFolders = measureNothing(); // no walk of the machine's home
        services.clock = &clock;
        services.notifier = &notifier;
        services.loginItem = &autostart;
        services.probe = [] { return std::optional<Capacity>(); };
        AppDelegate delegate(services);
        delegate.start();
        return delegate.tray().loginAction()->isChecked();
    };
    QVERIFY(launch());
    QVERIFY(QFile::exists(autostart.entryPath()));
    QCOMPARE(autostart.status(), LoginItem::Status::enabled);

    // Deleting the file stands for a user who removed the entry by hand. The next launch must
    // neither write it again nor show a tick.
    QVERIFY(QFile::remove(autostart.entryPath()));
    QVERIFY(!launch());
    QVERIFY(!QFile::exists(autostart.entryPath()));
}

void TestLaunch::aSwitchedOffEntryStaysOffThroughTheFirstLaunch_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("readOnly");
    // A complete entry that would be active as it stands; the line added in each row is what
    // switches it off.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Halvory\nExec=/usr/bin/halvory\n";
    QTest::newRow("Hidden=true") << head + "Hidden=true\n" << false;
    QTest::newRow("GNOME's switch set to false") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    // The menu's command has to turn the entry on even when its file carries no write permission.
    QTest::newRow("Hidden=true in a read-only file") << head + "Hidden=true\n" << true;
}

// A desktop's settings switched the entry off: that is the user's answer, which no launch
// overrides; the menu's command alone turns it on again.
void TestLaunch::aSwitchedOffEntryStaysOffThroughTheFirstLaunch() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, readOnly);
    QVERIFY(QDir().mkpath(autostartFolder()));
    const QString path = autostartFolder() + QStringLiteral("/halvory.desktop");
    {
        // The file object closes at the end of this scope, so the entry is fully on disk before
        // its permissions change and the rig reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
    }
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    AutostartRig rig(QCoreApplication::applicationFilePath());
    QCOMPARE(rig.autostart.entryPath(), path);
    QCOMPARE(rig.autostart.status(), LoginItem::Status::disabled);
    rig.delegate.start();
    // The launch must leave the entry byte for byte as it was, yet still store the flag:
    // respecting the user's choice uses up the first launch, so no later one tries to register.
    QCOMPARE(fileBytes(path), entry);
    QVERIFY(!rig.delegate.tray().loginAction()->isChecked());
    QCOMPARE(preferenceOnDisk("didSetupLogin"), QByteArray("true"));

    // Triggering the action is the user's own command, which may override the entry.
    rig.delegate.tray().loginAction()->trigger();
    QCOMPARE(rig.autostart.status(), LoginItem::Status::enabled);
    QVERIFY(rig.delegate.tray().loginAction()->isChecked());
}

void TestLaunch::anUnwritableAutostartFolderShowsTheReason() {
    // The parent folder may not exist yet, and without it the blocking file could not be created.
    QVERIFY(QDir().mkpath(QFileInfo(autostartFolder()).path()));
    // A plain file takes the folder's place, so no entry can be created below it. Unlike a folder
    // without write permission, this also stops a test run as root.
    QFile blocker(autostartFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AutostartRig rig(QCoreApplication::applicationFilePath());
    AppDelegate& delegate = rig.delegate;

    SeenAlert seen;
    ModalAnswer answer([&seen](QWidget* box) {
        // The texts are read before the click, as the click closes the alert.
        seen = readAlert(box);
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    });
    delegate.start(); // the failed first registration stays silent
    QCOMPARE(answer.answered, 0);
    QVERIFY(!delegate.tray().loginAction()->isChecked());

    // The alert is modal, so `trigger()` returns only after it has been answered and the count can
    // be checked at once.
    delegate.tray().loginAction()->trigger();
    QCOMPARE(answer.answered, 1);
    QCOMPARE(seen.message, QStringLiteral("Start bei Anmeldung konnte nicht geändert werden"));
    QVERIFY2(seen.informative.contains(rig.autostart.entryPath()), qPrintable(seen.informative));
    QVERIFY(!delegate.tray().loginAction()->isChecked());
    // The failed attempt must not have replaced the user's file with a folder.
    QVERIFY(QFileInfo(autostartFolder()).isFile());
}

void TestLaunch::theTrayShowsTheAppIconUntilACheckHasFigures() {
    // Icons have no comparison of their own, so both are drawn at the same size and scale and
    // compared pixel by pixel.
    const auto image = [](const QIcon& icon) { return icon.pixmap(QSize(22, 22), 1.0).toImage(); };
    Preferences().setDidSetupLogin(true);
    AppRig rig;
    // Set before `start()`, which runs the first check.
    rig.capacity = std::nullopt; // the first check finds no figures
    rig.delegate.start();
    QCOMPARE(image(rig.delegate.tray().icon()->icon()), image(appIcon()));

    // The new figure reaches the tray only through a check, which is asked for here instead of
    // waiting for the clock.
    rig.setFreeGB(150.4);
    rig.delegate.monitor().checkNow();
    QVERIFY(image(rig.delegate.tray().icon()->icon()) != image(appIcon()));
}

void TestLaunch::demoMenuOpensTheMenu() {
    editPreference("demo", "menu");
    AppRig rig;
    rig.delegate.start();
    // The menu is still closed when `start()` returns and opens later from the event loop, which
    // the next line keeps running for up to 10 seconds.
    QVERIFY(!rig.delegate.tray().menu()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(rig.delegate.tray().menu()->isVisible(), 10000);
    rig.delegate.tray().menu()->close();
}

void TestLaunch::demoThresholdsOpensTheDialog() {
    editPreference("demo", "thresholds");
    AppRig rig;
    SeenAlert seen;
    ModalAnswer answer([&seen](QWidget* box) {
        seen = readAlert(box);
        // Cancelling ends the dialog's modal loop, so the wait below can finish.
        clickAlertButton(box, QDialogButtonBox::RejectRole);
    });
    rig.delegate.start();
    QCOMPARE(answer.answered, 0);
    QTRY_COMPARE_WITH_TIMEOUT(answer.answered, 1, 10000);
    QCOMPARE(seen.message, QStringLiteral("Schwellenwerte"));
}

// The values are matched exactly: another case or a trailing blank is enough to make them unknown.
void TestLaunch::otherDemoValuesDoNothing_data() {
    QTest::addColumn<QString>("demo");
    QTest::newRow("Menu with a capital letter") << "Menu";
    QTest::newRow("THRESHOLDS in capitals") << "THRESHOLDS";
    QTest::newRow("menu with a trailing blank") << "menu ";
    QTest::newRow("an empty text") << "";
    QTest::newRow("another word") << "window";
}

void TestLaunch::otherDemoValuesDoNothing() {
    QFETCH(QString, demo);
    editPreference("demo", '"' + demo.toUtf8() + '"'); // quoted, as blanks at the ends would go

    AppRig rig;
    ModalAnswer answer([](QWidget* box) { clickAlertButton(box, QDialogButtonBox::RejectRole); });
    rig.delegate.start();
    // Wait past the moment a demonstration would have started.
    bool passed = false;
    // The 1500 ms must stay longer than the delay before a demonstration, or the checks below
    // would run too early to notice one. The wait that follows keeps the event loop going, so a
    // demonstration could really start.
    QTimer::singleShot(1500, [&passed] { passed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(passed, 10000);
    QVERIFY(!rig.delegate.tray().menu()->isVisible());
    QCOMPARE(answer.answered, 0);
}

// The dialog that waits for an answer comes to the front, not the menu behind it.
void TestLaunch::aLaterLaunchBringsTheOpenDialogForwardWithItsToken() {
    AppRig rig;
    // A copy of the rig's services with one replaced: `bringToFront` only records what it is
    // given. The rig's own delegate is never started; the one built here takes its place.
    AppServices services = rig.services();
    QList<QPair<QWidget*, QString>> shown;
    services.bringToFront = [&shown](QWidget* window, const QString& token) { shown.append({window, token}); };
    AppDelegate delegate(services);
    delegate.start();

    QWidget* dialog = nullptr;
    // Starts as true so that the last check fails if the answer below never runs.
    bool menuOpened = true;
    ModalAnswer answer([&](QWidget* box) {
        dialog = box;
        // Runs while `edit()` is still waiting in the dialog, just as a second launch would arrive
        // with the dialog open. The menu is checked before the click, while the dialog is still
        // there.
        delegate.reopen(QStringLiteral("launch-token"));
        menuOpened = delegate.tray().menu()->isVisible();
        clickAlertButton(box, QDialogButtonBox::RejectRole);
    });
    delegate.thresholds().edit();
    QCOMPARE(answer.answered, 1);
    // Exactly one call is allowed, with this dialog and this token. The pointer is only compared,
    // as the dialog may be gone by now.
    QCOMPARE(shown, (QList<QPair<QWidget*, QString>>{{dialog, QStringLiteral("launch-token")}}));
    QVERIFY(!menuOpened);
}

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
