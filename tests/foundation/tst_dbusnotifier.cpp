// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DBusNotifier.h"

#include <QDBusConnection>
#include <QtTest>

namespace {

// Every call returns the same identifier, so the tests post several messages that differ in
// nothing.
Notifier::Message warning() {
    Notifier::Message message;
    message.identifier = QStringLiteral("ssd-warning");
    message.title = QStringLiteral("Titel");
    message.body = QStringLiteral("Text");
    return message;
}

} // namespace

// Where there is no bus at all (the server side is tested on a real desktop elsewhere).
class DBusNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void withoutASessionBusEveryMessageIsTurnedAwayLater() {
        // A precondition on the environment: with a session bus running, the messages would not
        // have to be turned away.
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        DBusNotifier notifier;
        int turnedAway = 0;
        notifier.post(warning(), [&] { ++turnedAway; });
        notifier.post(warning(), [&] { ++turnedAway; });
        QCOMPARE(turnedAway, 0); // never from inside post()
        // Runs the event loop until both callbacks have come. The shared identifier must not merge
        // them into one.
        QTRY_COMPARE(turnedAway, 2);
    }

    void aBusThatCannotBeReachedTurnsMessagesAway() {
        // The socket path does not exist, so connecting fails and leaves a disconnected connection
        // to hand to the notifier.
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        DBusNotifier notifier(none);
        int turnedAway = 0;
        for (int i = 0; i < 3; ++i)
            notifier.post(warning(), [&] { ++turnedAway; });
        QTRY_COMPARE(turnedAway, 3);
    }

    void aNotifierGoneBeforeTheAnswerCallsNothing() {
        // Declared outside the block so that the counter outlives the notifier, and a late
        // callback would still be counted.
        int turnedAway = 0;
        {
            DBusNotifier notifier;
            notifier.post(warning(), [&] { ++turnedAway; });
        }
        // Two passes, so that a call queued during the first would also get its chance to run
        // before the count is checked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(turnedAway, 0);
    }
};

// The callbacks arrive through the event loop, for which a QCoreApplication is enough.
QTEST_GUILESS_MAIN(DBusNotifierTest)
#include "tst_dbusnotifier.moc"
