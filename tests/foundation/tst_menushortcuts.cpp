// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/MenuShortcuts.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

// The shortcuts a tray menu shows act while it is open: the menu closes, then the row acts.
class TestMenuShortcuts : public QObject {
    Q_OBJECT
private slots:
    void aShortcutChoosesItsRow_data();
    void aShortcutChoosesItsRow();
};

void TestMenuShortcuts::aShortcutChoosesItsRow_data() {
    QTest::addColumn<QString>("pressedIn"); // "menu", or a submenu open over it
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("chosen"); // empty: none, and the menu stays open
    const QKeySequence controlR(Qt::CTRL | Qt::Key_R);
    QTest::newRow("a row's shortcut") << "menu" << controlR << "Jetzt prüfen";
    // The submenu is closed here, so its rows must be found through the menu that holds it.
    QTest::newRow("a submenu row's shortcut, from the menu")
        << "menu" << QKeySequence(Qt::CTRL | Qt::Key_5) << "5 Minuten";
    QTest::newRow("a submenu row's shortcut, in the open submenu")
        << "submenu" << QKeySequence(Qt::CTRL | Qt::Key_5) << "5 Minuten";
    QTest::newRow("a menu row's shortcut, in the open submenu") << "submenu" << controlR << "Jetzt prüfen";
    // "Neu" joins the menu after acceptShortcutsWhileOpen has run, so rows known at set-up alone
    // would not be enough.
    QTest::newRow("a row added after the set-up") << "menu" << QKeySequence(Qt::CTRL | Qt::Key_N) << "Neu";
    QTest::newRow("a row of a submenu added after the set-up, in that open submenu")
        << "later submenu" << QKeySequence(Qt::CTRL | Qt::Key_L) << "Zuletzt";
    QTest::newRow("a disabled row is not chosen") << "menu" << QKeySequence(Qt::CTRL | Qt::Key_D) << "";
    QTest::newRow("a hidden row is not chosen") << "menu" << QKeySequence(Qt::CTRL | Qt::Key_H) << "";
    QTest::newRow("a shortcut no row has") << "menu" << QKeySequence(Qt::CTRL | Qt::Key_Z) << "";
    // Ctrl+Shift+R must not pass for the Ctrl+R of "Jetzt prüfen": the modifiers have to match
    // exactly.
    QTest::newRow("one modifier more is another shortcut")
        << "menu" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R) << "";
    // Plain keys stay the menu's own (arrows, Return, letters).
    QTest::newRow("a plain key is the menu's") << "menu" << QKeySequence(Qt::Key_P) << "";
}

void TestMenuShortcuts::aShortcutChoosesItsRow() {
    QFETCH(QString, pressedIn);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, chosen);
    QMenu menu;
    menu.addAction(QStringLiteral("Jetzt prüfen"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QMenu* submenu = menu.addMenu(QStringLiteral("Prüfintervall"));
    submenu->addAction(QStringLiteral("5 Minuten"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_5));
    QAction* disabled = menu.addAction(QStringLiteral("Aus"));
    disabled->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    disabled->setEnabled(false);
    QAction* hidden = menu.addAction(QStringLiteral("Verborgen"));
    hidden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    hidden->setVisible(false);
    menu.addAction(QStringLiteral("Plain"))->setShortcut(QKeySequence(Qt::Key_P));
    // The place of this call matters: the rows above exist at set-up, while "Neu" and the submenu
    // "Später" below come later and test that additions are seen.
    acceptShortcutsWhileOpen(&menu);
    menu.addAction(QStringLiteral("Neu"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QMenu* later = menu.addMenu(QStringLiteral("Später"));
    later->addAction(QStringLiteral("Zuletzt"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    QStringList acted;
    // Once true it stays true, so a menu still open at the time of any trigger is remembered until
    // the check at the end.
    bool openWhenActed = false;
    // Every row is connected, the disabled and hidden ones and the submenu titles included, so a
    // wrong choice shows up in acted. The row is captured by value because the loop variable
    // changes.
    for (QAction* row : menu.actions() + submenu->actions() + later->actions())
        QObject::connect(row, &QAction::triggered, &menu, [&, row] {
            acted << row->text();
            openWhenActed = openWhenActed || menu.isVisible() || submenu->isVisible() || later->isVisible();
        });
    // popup returns at once, where exec would block until the menu closes.
    menu.popup(QPoint(50, 50));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QWidget* target = &menu;
    if (pressedIn != QLatin1String("menu")) {
        QMenu* open = pressedIn == QLatin1String("submenu") ? submenu : later;
        // The submenu is opened by the test itself, and the key then goes to it instead of the
        // menu.
        open->popup(QPoint(200, 80));
        QVERIFY(QTest::qWaitForWindowExposed(open));
        target = open;
    }
    // Each sequence here is a single combination, so its first element holds the whole key press.
    QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());

    if (chosen.isEmpty()) {
        QTest::qWait(100); // a row would act, queued, by now
        QCOMPARE(acted, QStringList());
        QVERIFY(menu.isVisible());
        return;
    }
    // The row acts from the event loop after the key press has returned, so the result is waited
    // for.
    QTRY_COMPARE(acted, QStringList{chosen});
    QVERIFY(!openWhenActed);
    QVERIFY(!menu.isVisible());
    QVERIFY(!submenu->isVisible());
    QVERIFY(!later->isVisible());
}

// Real menus need the full widgets application, not a guiless one.
QTEST_MAIN(TestMenuShortcuts)
#include "tst_menushortcuts.moc"
