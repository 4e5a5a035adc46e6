// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakeLoginItem.h"
#include "LoginSetup.h"
#include "ModalAnswer.h"
#include "PreferenceText.h"
#include "Preferences.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

// Checks LoginSetup against a fake login item and a real preference file, first for the silent
// registration at first launch and then for the menu's toggle. Each test sets up the fake, builds
// Preferences and LoginSetup on top of it and runs a command. It then compares the fake's call
// counters, the enabledChanged signals or the bytes on disk with what it expects. The preference
// path is shared by all tests, so init() has to clear it before each one. The metatype lets a
// status travel through the data columns.
Q_DECLARE_METATYPE(LoginItem::Status)

namespace {

// The first-run flag as the next launch reads it; absent when the file has no such line.
std::optional<QByteArray> flagOnDisk() {
    // Reads the bytes again instead of asking a Preferences object, so a flag that is only held in
    // memory does not count as stored.
    QByteArray text;
    readWholeFile(Preferences::defaultPath(), &text);
    return preferenceValue(text, "didSetupLogin");
}

// The first argument of each recorded signal, in the order of emission. One comparison thus checks
// both number and values: {false} means exactly one signal, carrying false, and an empty list
// means none.
QList<bool> announced(const QSignalSpy& spy) {
    QList<bool> values;
    for (const QList<QVariant>& call : spy)
        values += call.at(0).toBool();
    return values;
}

} // namespace

// Start at login alone: a real preference file of the test's own (its XDG_CONFIG_HOME) and a
// login item whose status and failures the test sets.
class TestLoginSetup : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QFile::remove(Preferences::defaultPath());
        // QFile::remove cannot delete a directory, and anUnreadableFileRegistersNothing() leaves
        // one at this very path.
        QDir(Preferences::defaultPath()).removeRecursively();
    }

    void theFirstLaunch_data() {
        QTest::addColumn<QByteArray>("file"); // null: none yet
        QTest::addColumn<LoginItem::Status>("status");
        QTest::addColumn<bool>("failing");
        // Counts attempts, not successes: the failing row expects 1 although its status stays
        // notRegistered.
        QTest::addColumn<int>("registers");
        QTest::addColumn<QList<bool>>("changed");
        QTest::addColumn<LoginItem::Status>("after");
        using S = LoginItem::Status;
        QTest::newRow("no file yet: the flag, then the entry")
            << QByteArray() << S::notRegistered << false << 1 << QList<bool>{true} << S::enabled;
        QTest::newRow("a file without the flag: the flag, then the entry")
            << QByteArray("[General]\nyellowGB=90\n") << S::notRegistered << false << 1 << QList<bool>{true}
            << S::enabled;
        // In this row and the next two the service already knows the entry, so there is no call
        // and no signal, yet the flag must still end up in the file.
        QTest::newRow("an entry the user switched off stays off")
            << QByteArray() << S::disabled << false << 0 << QList<bool>{} << S::disabled;
        QTest::newRow("an entry waiting for approval is left to it")
            << QByteArray() << S::requiresApproval << false << 0 << QList<bool>{} << S::requiresApproval;
        QTest::newRow("an entry there already is left as it is")
            << QByteArray() << S::enabled << false << 0 << QList<bool>{} << S::enabled;
        QTest::newRow("a failed registration is swallowed")
            << QByteArray() << S::notRegistered << true << 1 << QList<bool>{false} << S::notRegistered;
        // Same status as in the first row, but the stored flag alone brings the registrations from
        // 1 down to 0.
        QTest::newRow("a later launch registers nothing")
            << QByteArray("[General]\ndidSetupLogin=true\n") << S::notRegistered << false << 0 << QList<bool>{}
            << S::notRegistered;
    }
    // The flag goes to the file before the entry is asked for, so that whatever the entry does,
    // no later launch asks again; nothing is shown.
    void theFirstLaunch() {
        QFETCH(QByteArray, file);
        QFETCH(LoginItem::Status, status);
        QFETCH(bool, failing);
        QFETCH(int, registers);
        QFETCH(QList<bool>, changed);
        QFETCH(LoginItem::Status, after);
        // A default-constructed QByteArray is null, which keeps "no file" apart from a file that
        // exists but is empty.
        if (!file.isNull()) {
            QVERIFY(QDir().mkpath(QFileInfo(Preferences::defaultPath()).path()));
            QCOMPARE(replaceFileWhole(Preferences::defaultPath(), file), 0);
        }
        FakeLoginItem login;
        login.current = status;
        login.failing = failing;
        // Clicks away any alert that should come up, so that it is counted in answered for the
        // check below.
        ModalAnswer answer([](QWidget* box) { clickAlertButton(box, QDialogButtonBox::AcceptRole); });
        {
            // The inner scope destroys both objects before the file is read, like a program that
            // quits between two launches.
            Preferences preferences;
            LoginSetup setup(preferences, &login);
            QSignalSpy spy(&setup, &LoginSetup::enabledChanged);
            setup.setUpAtFirstLaunch();
            QCOMPARE(login.registerCalls, registers);
            // The order of flag and entry can only be judged when a registration was tried.
            if (registers > 0)
                QVERIFY(login.flagSetBeforeRegister);
            QCOMPARE(announced(spy), changed);
            QCOMPARE(login.status(), after);
            QCOMPARE(setup.isEnabled(), after == LoginItem::Status::enabled);
        }
        QCOMPARE(flagOnDisk(), std::optional<QByteArray>("true"));
        QCOMPARE(login.unregisterCalls, 0);
        // Runs pending events first, so that an alert queued for later would be counted too.
        QCoreApplication::processEvents();
        QCOMPARE(answer.answered, 0);

        // The next launch finds the flag, also where the entry was never made.
        Preferences preferences;
        LoginSetup next(preferences, &login);
        login.failing = false;
        // Puts the fake into the state in which a first launch would register successfully, so
        // only the flag can hold the call back. The fake keeps its counter from before: in the
        // first row it was 1 and must still be 1.
        login.current = LoginItem::Status::notRegistered;
        next.setUpAtFirstLaunch();
        QCOMPARE(login.registerCalls, registers);
    }

    // A file that cannot be read may hold the user's no: nothing is registered and nothing written.
    void anUnreadableFileRegistersNothing() {
        // Creating a directory below the preference path turns the path itself into a directory.
        // It exists but cannot be read as a file, not even by root, whom file permissions would
        // not stop.
        QVERIFY(QDir().mkpath(Preferences::defaultPath() + QStringLiteral("/inside")));
        FakeLoginItem login;
        Preferences preferences;
        QVERIFY(!preferences.readable());
        LoginSetup setup(preferences, &login);
        setup.setUpAtFirstLaunch();
        QCOMPARE(login.registerCalls, 0);
        // The inner directory would be gone if the path had been replaced by a written file.
        QVERIFY(QFileInfo(Preferences::defaultPath() + QStringLiteral("/inside")).isDir());
    }

    // With a null login item the first launch is silent, while toggle() still announces false
    // once. A checkable menu item flips its own mark when clicked, and that signal gives the menu
    // the chance to put it back.
    void withoutALoginItemTheFlagIsStillSet() {
        Preferences preferences;
        LoginSetup setup(preferences, nullptr);
        QSignalSpy spy(&setup, &LoginSetup::enabledChanged);
        setup.setUpAtFirstLaunch();
        QVERIFY(!setup.isEnabled());
        QCOMPARE(flagOnDisk(), std::optional<QByteArray>("true"));
        QVERIFY(spy.isEmpty());
        setup.toggle();
        QCOMPARE(announced(spy), QList<bool>{false});
    }

    void theMenusCommand_data() {
        QTest::addColumn<LoginItem::Status>("status");
        QTest::addColumn<bool>("failing");
        // The call reports no failure, yet the status does not become enabled.
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<int>("registers");
        QTest::addColumn<int>("unregisters");
        QTest::addColumn<bool>("enabled"); // what is announced
        QTest::addColumn<bool>("told");    // an alert with the service's reason
        using S = LoginItem::Status;
        QTest::newRow("on turns off") << S::enabled << false << false << 0 << 1 << false << false;
        QTest::newRow("off turns on") << S::notRegistered << false << false << 1 << 0 << true << false;
        // The first launch leaves this status alone; an explicit command overrides it.
        QTest::newRow("switched off by the user turns on") << S::disabled << false << false << 1 << 0 << true << false;
        QTest::newRow("waiting for approval is asked again")
            << S::requiresApproval << false << false << 1 << 0 << true << false;
        QTest::newRow("registered but never approved: still off, nothing to tell")
            << S::notRegistered << false << true << 1 << 0 << false << false;
        // One unregister call fails, the status is still enabled, so true is announced although
        // the command meant off.
        QTest::newRow("turning off fails: told, still on") << S::enabled << true << false << 0 << 1 << true << true;
        QTest::newRow("turning on fails: told, still off")
            << S::notRegistered << true << false << 1 << 0 << false << true;
    }
    // The menu's check mark follows what the service says afterwards, not what was asked for.
    void theMenusCommand() {
        QFETCH(LoginItem::Status, status);
        QFETCH(bool, failing);
        QFETCH(bool, stuck);
        QFETCH(int, registers);
        QFETCH(int, unregisters);
        QFETCH(bool, enabled);
        QFETCH(bool, told);
        FakeLoginItem login;
        login.current = status;
        login.failing = failing;
        login.stuck = stuck;
        Preferences preferences;
        LoginSetup setup(preferences, &login);
        QSignalSpy spy(&setup, &LoginSetup::enabledChanged);
        QList<SeenAlert> seen;
        ModalAnswer answer(readAndAccept(seen));
        setup.toggle();
        QCOMPARE(login.registerCalls, registers);
        QCOMPARE(login.unregisterCalls, unregisters);
        // Exactly one signal in each row, also where the state ends as it began.
        QCOMPARE(announced(spy), QList<bool>{enabled});
        QCOMPARE(setup.isEnabled(), enabled);
        QCOMPARE(seen.size(), told ? 1 : 0);
        if (told) {
            QCOMPARE(seen[0].message, QStringLiteral("Start bei Anmeldung konnte nicht geändert werden"));
            QCOMPARE(seen[0].informative, QStringLiteral("the service said no"));
        }
        // The command writes no preference.
        QVERIFY(!QFileInfo::exists(Preferences::defaultPath()));
    }
};

QTEST_MAIN(TestLoginSetup)
#include "tst_loginsetup.moc"
