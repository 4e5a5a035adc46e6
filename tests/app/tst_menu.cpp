// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "ModalAnswer.h"

#include <QPointer>
#include <QtTest>

// The tray menu and the commands that change a setting.
class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void menuContents_data();
    void menuContents();
    void menuIsCompleteBeforeTheFirstCheck();
    void intervalItems();
    void intervalCheckMarks_data();
    void intervalCheckMarks();
    void choosingAnIntervalStoresItWithoutACheck();
    void anIntervalItemWithoutNumberChangesNothing_data();
    void anIntervalItemWithoutNumberChangesNothing();
    void choosingTheTickedIntervalAgainKeepsItsTimer_data();
    void choosingTheTickedIntervalAgainKeepsItsTimer();
    void showValueToggledTwiceRestoresEverything();
    void checkNowItemRunsACheck();
    void toggleLogin_data();
    void toggleLogin();
};

// Needed for the status columns of toggleLogin().
Q_DECLARE_METATYPE(LoginItem::Status)

void TestMenu::init() {
    // Clearing comes first, as it would wipe the flag set below. A registration at start would
    // spoil the call counts and ticks that toggleLogin() expects.
    clearPreferences();
    Preferences().setDidSetupLogin(true); // no first-run registration here
}

void TestMenu::menuContents_data() {
    // Counted from 1, as in the row names; menuContents() subtracts one for the list index.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("separator");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("submenu");

    // The figures are the rig's, not those of the machine running the test. Here 150 GB has no
    // decimals, while checkNowItemRunsACheck() expects 42,0 GB on the same line.
    QTest::newRow("1: free and total space, disabled") << 1 << "Frei: 150 GB von 494 GB"
                                                       << "" << false << false << false << false;
    QTest::newRow("2: purgeable space, disabled") << 2 << "Zusätzlich bereinigbar: 0,0 GB"
                                                  << "" << false << false << false << false;
    // These are the defaults, since init() has cleared the stored preferences.
    QTest::newRow("3: both thresholds, disabled") << 3 << "Warnung: Gelb < 80,0 GB · Rot < 50,0 GB"
                                                  << "" << false << false << false << false;
    QTest::newRow("4: the forecast, disabled") << 4 << "Prognose: noch zu wenig Daten"
                                               << "" << false << false << false << false;
    // A separator is an action as well, with empty text and enabled, so it takes up a position and
    // counts towards the 15.
    QTest::newRow("5: separator") << 5 << ""
                                  << "" << true << true << false << false;
    QTest::newRow("6: check now with Ctrl+R") << 6 << "Jetzt prüfen"
                                              << "Ctrl+R" << true << false << false << false;
    QTest::newRow("7: free space with Ctrl+F") << 7 << "Speicher freigeben …"
                                               << "Ctrl+F" << true << false << false << false;
    QTest::newRow("8: the history window") << 8 << "Verlauf …"
                                           << "" << true << false << false << false;
    QTest::newRow("9: thresholds with Ctrl+,") << 9 << "Schwellenwerte ändern …"
                                               << "Ctrl+," << true << false << false << false;
    QTest::newRow("10: the interval submenu") << 10 << "Prüfintervall"
                                              << "" << true << false << false << true;
    QTest::newRow("11: the show-value switch") << 11 << "Freien Speicher in der Menüleiste zeigen"
                                               << "" << true << false << true << false;
    QTest::newRow("12: the login switch") << 12 << "Bei Anmeldung starten"
                                          << "" << true << false << true << false;
    QTest::newRow("13: the disk-usage tool") << 13 << "Speicher verwalten …"
                                             << "" << true << false << false << false;
    QTest::newRow("14: separator") << 14 << ""
                                   << "" << true << true << false << false;
    QTest::newRow("15: quit with Ctrl+Q") << 15 << "Halvory beenden"
                                          << "Ctrl+Q" << true << false << false << false;
}

void TestMenu::menuContents() {
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    QFETCH(bool, separator);
    QFETCH(bool, checkable);
    QFETCH(bool, submenu);

    AppRig rig;
    rig.delegate.start();
    QVERIFY(rig.delegate.tray().menu());
    QVERIFY(rig.delegate.tray().icon());
    QCOMPARE(rig.delegate.tray().icon()->contextMenu(), rig.delegate.tray().menu());
    const QList<QAction*> items = rig.delegate.tray().menu()->actions();
    // Checked before at(), which must not be given an index past the end. It also catches an
    // additional item at the bottom, which no row would look at.
    QCOMPARE(items.size(), 15);
    QAction* item = items.at(position - 1);
    QCOMPARE(item->isSeparator(), separator);
    QCOMPARE(item->text(), text);
    // The portable form stays "Ctrl+R" in any language; the native one may be translated.
    QCOMPARE(item->shortcut().toString(QKeySequence::PortableText), shortcut);
    QCOMPARE(item->isEnabled(), enabled);
    QCOMPARE(item->isCheckable(), checkable);
    QCOMPARE(item->menu() != nullptr, submenu);
    if (submenu)
        QCOMPARE(item->menu(), rig.delegate.tray().intervalSubmenu());

    // Ties the tray's accessors to their places, as other tests reach the items through them. The
    // indices here count from 0, so 7 is the row named 8.
    QCOMPARE(items.at(0), rig.delegate.tray().infoAction());
    QCOMPARE(items.at(1), rig.delegate.tray().purgeableAction());
    QCOMPARE(items.at(2), rig.delegate.tray().thresholdAction());
    QCOMPARE(items.at(3), rig.delegate.tray().forecastAction());
    QCOMPARE(items.at(7), rig.delegate.tray().historyAction());
    QCOMPARE(items.at(10), rig.delegate.tray().showValueAction());
    QCOMPARE(items.at(11), rig.delegate.tray().loginAction());
}

void TestMenu::menuIsCompleteBeforeTheFirstCheck() {
    AppRig rig;
    rig.capacity.reset(); // the probe finds nothing, so no check completes
    // Both settings are changed after the rig is built and before start(), so the ticks must
    // follow the values in force at start and not those at construction.
    Preferences().setShowValueInTray(false);
    Preferences().setIntervalMinutes(30.0);
    rig.delegate.start();
    QCOMPARE(rig.probes, 1);
    // The first two lines need figures from a completed check and stay empty without one. The
    // threshold line and the ticks depend on settings alone and must already be right.
    QCOMPARE(rig.delegate.tray().infoAction()->text(), QString());
    QCOMPARE(rig.delegate.tray().purgeableAction()->text(), QString());
    QCOMPARE(rig.delegate.tray().thresholdAction()->text(), QStringLiteral("Warnung: Gelb < 80,0 GB · Rot < 50,0 GB"));
    QVERIFY(!rig.delegate.tray().showValueAction()->isChecked());
    // Index 3 is the item for 30 minutes.
    QVERIFY(rig.delegate.tray().intervalSubmenu()->actions().at(3)->isChecked());
}

void TestMenu::intervalItems() {
    AppRig rig;
    rig.delegate.start();
    const QList<QAction*> items = rig.delegate.tray().intervalSubmenu()->actions();
    QCOMPARE(items.size(), 5);
    const QStringList titles{"1 Minute", "5 Minuten", "15 Minuten", "30 Minuten", "60 Minuten"};
    const double minutes[] = {1.0, 5.0, 15.0, 30.0, 60.0};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(items[i]->text(), titles[i]);
        // The type matters as much as the value: setInterval() ignores an item whose data is not a
        // number, even the text "15".
        QCOMPARE(items[i]->data().typeId(), QMetaType::Double);
        QCOMPARE(items[i]->data().toDouble(), minutes[i]);
        QVERIFY(items[i]->isCheckable());
        QVERIFY(items[i]->shortcut().isEmpty());
    }
}

void TestMenu::intervalCheckMarks_data() {
    // Holds the raw text for the file, so that rows can store values that are no number.
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<int>("checked");     // -1: no item

    QTest::newRow("the default ticks 5 minutes") << QVariant() << 1;
    QTest::newRow("1 ticks the first item") << QVariant("1") << 0;
    QTest::newRow("15 ticks the third item") << QVariant("15") << 2;
    QTest::newRow("30 ticks the fourth item") << QVariant("30.0") << 3;
    QTest::newRow("60 ticks the last item") << QVariant("60") << 4;
    QTest::newRow("7, stored from outside, ticks nothing") << QVariant("7") << -1;
    // Rounding to whole minutes would give 5 and tick the second item; the row rules that out.
    QTest::newRow("a hair above 5 ticks nothing") << QVariant("5.000001") << -1;
    QTest::newRow("a decimal comma counts as a point") << QVariant("15,0") << 2;
    QTest::newRow("text that is no number counts as the default of 5") << QVariant("often") << 1;
}

void TestMenu::intervalCheckMarks() {
    QFETCH(QVariant, stored);
    QFETCH(int, checked);
    if (stored.isValid()) {
        // Goes into the file as text, past setIntervalMinutes(), and before the rig is built, so
        // the rig starts with it like a program whose file was edited by hand.
        editPreference("intervalMinutes", stored.toByteArray());
    }
    AppRig rig;
    rig.delegate.start();
    const QList<QAction*> items = rig.delegate.tray().intervalSubmenu()->actions();
    // Demands a tick on the expected item and none on the others. With checked at -1 the
    // comparison is false for every index, so no item may be ticked.
    for (int i = 0; i < items.size(); ++i)
        QVERIFY2(items[i]->isChecked() == (i == checked), qPrintable(items[i]->text()));
}

void TestMenu::choosingAnIntervalStoresItWithoutACheck() {
    // No item stands for 7 minutes, so nothing is ticked at first and choosing 15 is a real
    // change.
    Preferences().setIntervalMinutes(7.0);
    AppRig rig;
    rig.delegate.start();
    // Taken after start(), which already probes, so that only probes caused by the choice would
    // show.
    const int probes = rig.probes;
    QAction* fifteen = rig.delegate.tray().intervalSubmenu()->actions().at(2);
    fifteen->trigger();
    QCOMPARE(rig.preferences.intervalMinutes(), 15.0);
    const QList<QAction*> items = rig.delegate.tray().intervalSubmenu()->actions();
    // Choosing one item must also leave the others without a tick.
    for (QAction* item : items)
        QCOMPARE(item->isChecked(), item == fifteen);
    QVERIFY(rig.delegate.monitor().timer()->isActive());
    // 15 minutes are 900,000 milliseconds. The new interval takes effect at once, but its first
    // check waits for the timer.
    QCOMPARE(rig.delegate.monitor().timer()->interval(), 15 * 60 * 1000);
    QCOMPARE(rig.probes, probes);

    // Persisted as a number, as the next launch reads it.
    QCOMPARE(preferenceOnDisk("intervalMinutes"), QByteArray("15"));
}

void TestMenu::anIntervalItemWithoutNumberChangesNothing_data() {
    QTest::addColumn<QVariant>("data");
    QTest::newRow("no data") << QVariant();
    QTest::newRow("a text that looks like a number") << QVariant(QStringLiteral("15"));
    QTest::newRow("a bool") << QVariant(true);
}

void TestMenu::anIntervalItemWithoutNumberChangesNothing() {
    QFETCH(QVariant, data);
    AppRig rig;
    rig.delegate.start();
    // A QPointer turns null when its timer is deleted, so a new timer that happens to get the same
    // address cannot pass for the old one.
    const QPointer<QTimer> timer = rig.delegate.monitor().timer();
    QAction stranger(QStringLiteral("15 Minuten"));
    stranger.setData(data);
    rig.delegate.tray().setInterval(&stranger);
    rig.delegate.tray().setInterval(nullptr);
    QCOMPARE(rig.preferences.intervalMinutes(), 5.0);
    // 5 is also the default, so the value alone would not tell "left alone" from "5 was written";
    // the missing line in the file does.
    QVERIFY(!preferenceOnDisk("intervalMinutes"));
    QCOMPARE(rig.delegate.monitor().timer(), timer.data());
    QVERIFY(timer->isActive());
    QVERIFY(rig.delegate.tray().intervalSubmenu()->actions().at(1)->isChecked());
}

// Choosing the ticked interval again changes nothing: the timer runs on towards its next check.
void TestMenu::choosingTheTickedIntervalAgainKeepsItsTimer_data() {
    // An index into the submenu: 1 is 5 minutes, 4 is 60 minutes.
    QTest::addColumn<int>("item");
    QTest::newRow("the default of 5, not in the file") << 1;
    QTest::newRow("60, chosen just before") << 4;
}

void TestMenu::choosingTheTickedIntervalAgainKeepsItsTimer() {
    QFETCH(int, item);
    AppRig rig;
    rig.delegate.start();
    const QPointer<QTimer> first = rig.delegate.monitor().timer();
    QAction* choice = rig.delegate.tray().intervalSubmenu()->actions().at(item);
    // In the first row the default is ticked already and nothing is triggered here, so first and
    // ticked are the same timer. In the second row this is a real change, which may replace the
    // timer.
    if (!choice->isChecked())
        choice->trigger();
    const QPointer<QTimer> ticked = rig.delegate.monitor().timer();
    QVERIFY(choice->isChecked());
    // Triggering a checkable action can clear its own tick, so the tick has to be held or
    // restored.
    choice->trigger();
    QVERIFY(choice->isChecked());
    QCOMPARE(rig.delegate.monitor().timer(), ticked.data());
    // An object given to deleteLater() lives until its event is delivered. Delivering it now makes
    // a discarded timer vanish, and ticked would turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(ticked && ticked->isActive());
    // For item 1 this is 5 * 60,000 = 300,000 milliseconds, for item 4 it is 3,600,000.
    QCOMPARE(ticked->interval(), qRound(choice->data().toDouble() * 60'000));
    // The timer from the start is still the one in use, or deleted, or at least stopped.
    QVERIFY(first == ticked || !first || !first->isActive());
    int live = 0;
    // Counts running timers of the monitor other than its current one; a leftover would go on
    // firing at the old interval.
    for (QTimer* timer : rig.delegate.monitor().findChildren<QTimer*>())
        live += timer->isActive() && timer != rig.delegate.monitor().timer();
    QCOMPARE(live, 0);
}

void TestMenu::showValueToggledTwiceRestoresEverything() {
    AppRig rig;
    rig.delegate.start();
    // Fixed size and a pixel ratio of 1, so that the images can be compared pixel by pixel
    // whatever the screen.
    const auto look = [&rig] { return rig.delegate.tray().icon()->icon().pixmap(QSize(22, 22), 1.0).toImage(); };
    const QImage before = look();
    const int probes = rig.probes;
    QVERIFY(rig.delegate.tray().showValueAction()->isChecked());

    // The icon is drawn again from the last check's figures, without probing anew.
    rig.delegate.tray().showValueAction()->trigger();
    QCOMPARE(rig.preferences.showValueInTray(), false);
    // The key in the file differs from the setter's name, and the stored choice depends on this
    // spelling.
    QCOMPARE(preferenceOnDisk("showInMenuBar"), QByteArray("false"));
    QVERIFY(!rig.delegate.tray().showValueAction()->isChecked());
    QCOMPARE(rig.probes, probes);
    QVERIFY(look() != before);

    rig.delegate.tray().showValueAction()->trigger();
    QCOMPARE(rig.preferences.showValueInTray(), true);
    QVERIFY(rig.delegate.tray().showValueAction()->isChecked());
    QCOMPARE(rig.probes, probes);
    // Equal pixels show that the figure came back unchanged, not merely that some value is drawn
    // again.
    QCOMPARE(look(), before);
}

void TestMenu::checkNowItemRunsACheck() {
    AppRig rig;
    rig.delegate.start();
    const int probes = rig.probes;
    // Changes only what the next probe finds; the menu goes on showing the old figure until a
    // check runs.
    rig.setFreeGB(42.0);
    rig.delegate.tray().menu()->actions().at(5)->trigger();
    // Read directly after trigger(), so the check has to probe once before the call returns.
    QCOMPARE(rig.probes, probes + 1);
    QCOMPARE(rig.delegate.tray().infoAction()->text(), QStringLiteral("Frei: 42,0 GB von 494 GB"));
}

void TestMenu::toggleLogin_data() {
    QTest::addColumn<LoginItem::Status>("before");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("stuck");
    QTest::addColumn<int>("registers");
    QTest::addColumn<int>("unregisters");
    QTest::addColumn<bool>("alert");
    // The tick expected afterwards; the one before follows from the status alone, as only enabled
    // is ticked.
    QTest::addColumn<bool>("checked");

    using S = LoginItem::Status;
    QTest::newRow("not registered: registers and ticks")
        << S::notRegistered << false << false << 1 << 0 << false << true;
    QTest::newRow("enabled: unregisters and clears the tick")
        << S::enabled << false << false << 0 << 1 << false << false;
    // With stuck set, the registration goes through but approval is still lacking, so there is no
    // alert and no tick.
    QTest::newRow("requires approval: registers again rather than unregistering, tick stays off")
        << S::requiresApproval << false << true << 1 << 0 << false << false;
    QTest::newRow("not found: registers") << S::notFound << false << false << 1 << 0 << false << true;
    QTest::newRow("switched off: the command turns it on") << S::disabled << false << false << 1 << 0 << false << true;
    QTest::newRow("a failed registration shows the error, tick shows the real status")
        << S::notRegistered << true << false << 1 << 0 << true << false;
    // The click itself may clear the tick; as the entry is still registered, it has to come back.
    QTest::newRow("a failed unregistration shows the error, tick stays on")
        << S::enabled << true << false << 0 << 1 << true << true;
}

void TestMenu::toggleLogin() {
    QFETCH(LoginItem::Status, before);
    QFETCH(bool, failing);
    QFETCH(bool, stuck);
    QFETCH(int, registers);
    QFETCH(int, unregisters);
    QFETCH(bool, alert);
    QFETCH(bool, checked);

    AppRig rig;
    // The status must be in place before start(), which sets the tick from it. The failure
    // switches follow afterwards, so that they apply to the command alone.
    rig.login.current = before;
    rig.delegate.start();
    QCOMPARE(rig.delegate.tray().loginAction()->isChecked(), before == LoginItem::Status::enabled);
    rig.login.failing = failing;
    rig.login.stuck = stuck;

    // Declared before answer, whose callback holds a reference to it, so it outlives the callback.
    // It keeps its initial state when no alert comes up, which the rows without one rely on.
    SeenAlert seen;
    ModalAnswer answer([&seen](QWidget* box) {
        seen = readAlert(box);
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    });
    rig.delegate.tray().loginAction()->trigger();
    QCOMPARE(rig.login.registerCalls, registers);
    QCOMPARE(rig.login.unregisterCalls, unregisters);
    QCOMPARE(seen.shown, alert);
    if (alert) {
        QCOMPARE(seen.message, QStringLiteral("Start bei Anmeldung konnte nicht geändert werden"));
        QCOMPARE(seen.informative, QStringLiteral("the service said no"));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    }
    // In the row with the failed registration the click may tick the item by itself, yet the
    // status stays notRegistered and the tick must be off again.
    QCOMPARE(rig.delegate.tray().loginAction()->isChecked(), checked);
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
