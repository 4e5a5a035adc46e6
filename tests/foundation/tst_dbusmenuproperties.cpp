// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DBusMenuProperties.h"

#include <QtTest>

// Labels and shortcuts as libdbusmenu hosts (xfce4-panel, GNOME's AppIndicator extension) read them.
class TestDBusMenuProperties : public QObject {
    Q_OBJECT
private slots:
    void shortcutsUseGdkKeyNames_data() {
        QTest::addColumn<QKeySequence>("keys");
        // The expected value is a list of chords, each a list of names with the modifiers first
        // and the key last.
        QTest::addColumn<DBusMenuShortcut>("expected");
        const QString control = QStringLiteral("Control");
        QTest::newRow("Ctrl+, is Control comma")
            << QKeySequence(Qt::CTRL | Qt::Key_Comma) << DBusMenuShortcut{{control, QStringLiteral("comma")}};
        QTest::newRow("Ctrl+. is Control period")
            << QKeySequence(Qt::CTRL | Qt::Key_Period) << DBusMenuShortcut{{control, QStringLiteral("period")}};
        // The plus sign also separates the parts in the written form "Ctrl++", so cutting that
        // text at each plus would lose the key.
        QTest::newRow("Ctrl++ is Control plus")
            << QKeySequence(Qt::CTRL | Qt::Key_Plus) << DBusMenuShortcut{{control, QStringLiteral("plus")}};
        QTest::newRow("Ctrl+- is Control minus")
            << QKeySequence(Qt::CTRL | Qt::Key_Minus) << DBusMenuShortcut{{control, QStringLiteral("minus")}};
        QTest::newRow("a letter keeps its name")
            << QKeySequence(Qt::CTRL | Qt::Key_Q) << DBusMenuShortcut{{control, QStringLiteral("Q")}};
        // The modifiers are combined as flags and carry no order of their own. The result must
        // always list Control, Alt, Shift, Super, with Qt's META becoming Super.
        QTest::newRow("modifiers in GDK's order")
            << QKeySequence(Qt::META | Qt::SHIFT | Qt::ALT | Qt::CTRL | Qt::Key_S)
            << DBusMenuShortcut{{control, QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Super"),
                                 QStringLiteral("S")}};
        QTest::newRow("a function key") << QKeySequence(Qt::ALT | Qt::Key_F4)
                                        << DBusMenuShortcut{{QStringLiteral("Alt"), QStringLiteral("F4")}};
        // Without modifiers the chord holds the key name alone, here with an underscore.
        QTest::newRow("page down") << QKeySequence(Qt::Key_PageDown) << DBusMenuShortcut{{QStringLiteral("Page_Down")}};
        // Ctrl+K followed by Ctrl+comma gives two inner lists, and each repeats its own modifier.
        QTest::newRow("two chords, one list each")
            << QKeySequence(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_Comma)
            << DBusMenuShortcut{{control, QStringLiteral("K")}, {control, QStringLiteral("comma")}};
        // An empty sequence gives an empty outer list, not a list with one empty chord.
        QTest::newRow("no shortcut") << QKeySequence() << DBusMenuShortcut{};
    }
    void shortcutsUseGdkKeyNames() {
        QFETCH(QKeySequence, keys);
        QFETCH(DBusMenuShortcut, expected);
        QCOMPARE(dbusMenuShortcut(keys), expected);
    }

    void mnemonicsBecomeUnderscores_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Qt marks the mnemonic with an ampersand, the menu protocol with an underscore before the
        // same letter.
        QTest::newRow("a mnemonic") << "&Beenden"
                                    << "_Beenden";
        // A literal underscore would be read as a mnemonic mark on the other side, so it has to be
        // escaped by doubling.
        QTest::newRow("an underscore is doubled") << "a_b"
                                                  << "a__b";
        // Two ampersands are Qt's escape for a literal one. It needs no escape in the result,
        // where only the underscore is special.
        QTest::newRow("a doubled ampersand is one") << "Suchen && Ersetzen"
                                                    << "Suchen & Ersetzen";
        QTest::newRow("plain text") << "Jetzt prüfen"
                                    << "Jetzt prüfen";
        // No letter follows that could become the mnemonic, so no underscore is written either.
        QTest::newRow("a last ampersand is dropped") << "Ende&"
                                                     << "Ende";
    }
    void mnemonicsBecomeUnderscores() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(dbusMenuLabel(text), expected);
    }
};

// Key sequences and strings are plain values, so these tests run without a display.
QTEST_GUILESS_MAIN(TestDBusMenuProperties)
#include "tst_dbusmenuproperties.moc"
