// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivateBus.h"
#include "platform/WakeWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <sys/wait.h>

// Counts the marker signals that show the system-bus connection has caught up.
class SyncMarker : public QObject {
    Q_OBJECT
public:
    int hits = 0;
public slots:
    void hit() { ++hits; }
};

// A private bus stands in for the system bus, and connections of the test play logind.
class TestLogindWake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void usesLogindWhenItIsOnTheSystemBus();
    void wakeAfterSleepIsReported();
    void goingToSleepIsNotReported();
    void aSenderThatDoesNotOwnTheNameIsIgnored();
    void aNewOwnerOfTheNameIsHeard();

private:
    QDBusConnection connect(const QString& name);
    static void sendPrepareForSleep(const QDBusConnection& from, bool sleeping);
    // Returns once everything sent so far has reached this process's system-bus connection.
    void flush();
    // Returns once every answer the watcher asked the bus for so far has been handled: the
    // watcher asks for logind's owner at each resume and judges the resume when the answer is in.
    static void settle();

    PrivateBus bus_;
    QString address_;
    QDBusConnection logind_{QString()};
    SyncMarker marker_;
};

void TestLogindWake::flush() {
    const int before = marker_.hits;
    QVERIFY(logind_.send(
        QDBusMessage::createSignal(QStringLiteral("/test"), QStringLiteral("test.Sync"), QStringLiteral("Marker"))));
    QTRY_COMPARE(marker_.hits, before + 1);
}

void TestLogindWake::settle() {
    // An answer to this process's own call comes after those to every earlier call.
    QVERIFY(QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QDBusConnection TestLogindWake::connect(const QString& name) {
    return QDBusConnection::connectToBus(address_, name);
}

void TestLogindWake::sendPrepareForSleep(const QDBusConnection& from, bool sleeping) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(from.send(signal));
    // A round trip makes sure the bus has routed the signal before anything else happens.
    QVERIFY(from.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
}

void TestLogindWake::initTestCase() {
    QVERIFY2(bus_.start(), "dbus-daemon did not start");
    address_ = bus_.address();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    logind_ = connect(QStringLiteral("logind"));
    QVERIFY(logind_.isConnected());
    QVERIFY(logind_.registerService(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(QDBusConnection::systemBus().connect(QString(), QStringLiteral("/test"), QStringLiteral("test.Sync"),
                                                 QStringLiteral("Marker"), &marker_, SLOT(hit())));
}

void TestLogindWake::cleanupTestCase() {
    bus_.stop();
}

// The owner is asked for without waiting: the source is settled once the answer is in.
void TestLogindWake::usesLogindWhenItIsOnTheSystemBus() {
    WakeWatcher watcher;
    QCOMPARE(watcher.source(), WakeWatcher::Source::none);
    QTRY_COMPARE(watcher.source(), WakeWatcher::Source::logind);
}

void TestLogindWake::wakeAfterSleepIsReported() {
    WakeWatcher watcher;
    QTRY_COMPARE(watcher.source(), WakeWatcher::Source::logind);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);
    sendPrepareForSleep(logind_, false);
    flush();
    QTRY_COMPARE(woke.count(), 1);
    settle();
    QCOMPARE(woke.count(), 1);
}

void TestLogindWake::goingToSleepIsNotReported() {
    WakeWatcher watcher;
    QTRY_COMPARE(watcher.source(), WakeWatcher::Source::logind);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);
    sendPrepareForSleep(logind_, true);
    flush();
    QCOMPARE(woke.count(), 0);
    sendPrepareForSleep(logind_, false);
    flush();
    QTRY_COMPARE(woke.count(), 1);
    settle();
    QCOMPARE(woke.count(), 1);
}

void TestLogindWake::aSenderThatDoesNotOwnTheNameIsIgnored() {
    WakeWatcher watcher;
    QTRY_COMPARE(watcher.source(), WakeWatcher::Source::logind);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    sendPrepareForSleep(impostor, false);
    flush();
    settle();
    QCOMPARE(woke.count(), 0);
    sendPrepareForSleep(logind_, false);
    flush();
    QTRY_COMPARE(woke.count(), 1);
    settle();
    QCOMPARE(woke.count(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

void TestLogindWake::aNewOwnerOfTheNameIsHeard() {
    WakeWatcher watcher;
    QTRY_COMPARE(watcher.source(), WakeWatcher::Source::logind);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);
    QVERIFY(logind_.unregisterService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection successor = connect(QStringLiteral("successor"));
    QVERIFY(successor.registerService(QStringLiteral("org.freedesktop.login1")));
    sendPrepareForSleep(logind_, false); // the old owner no longer counts
    flush();
    settle();
    QCOMPARE(woke.count(), 0);
    sendPrepareForSleep(successor, false);
    QTRY_COMPARE(woke.count(), 1);
    settle();
    QCOMPARE(woke.count(), 1);
    QVERIFY(successor.unregisterService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection::disconnectFromBus(QStringLiteral("successor"));
    QVERIFY(logind_.registerService(QStringLiteral("org.freedesktop.login1")));
}

QTEST_GUILESS_MAIN(TestLogindWake)
#include "tst_logindwake.moc"
