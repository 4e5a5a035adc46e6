// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppDelegate.h"
#include "CleanupWindowController.h"
#include "FakeClock.h"
#include "NoFolderMeasure.h"
#include "Preferences.h"
#include "PrivateBus.h"
#include "platform/DBusNotifier.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QWidget>
#include <QtTest>

#include <cmath>
#include <memory>

// The click on a warning hands the server's activation token to the cleanup window, on a private
// session bus where the test is the notification server.

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The server's side of org.freedesktop.Notifications, enough for our client: ids from 1 up.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<uint> ids;

public slots:
    uint Notify(const QString&, uint replacesId, const QString&, const QString&, const QString&, const QStringList&,
                const QVariantMap&, int) {
        const uint id = replacesId != 0 ? replacesId : uint(ids.size() + 1);
        ids << id;
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test");
    }
};

// One window brought to the front, and the token it was handed.
struct Presentation {
    QWidget* window = nullptr;
    QString token;
};

QDBusMessage signal(const QString& member, uint id, const QString& argument) {
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, member);
    message << id << argument;
    return message;
}

} // namespace

class NotificationFocusTest : public QObject {
    Q_OBJECT

    PrivateBus bus_;
    QString address_;
    std::unique_ptr<NotificationServer> server_;

    QDBusConnection serverBus() const { return QDBusConnection(QStringLiteral("server")); }

    // A delegate on the session bus whose windows come to the front through a recorder.
    struct Rig {
        FakeClock clock;
        DBusNotifier notifier;
        QList<Presentation> shown;
        AppDelegate delegate{services()};

        AppServices services() {
            AppServices s;
            s.clock = &clock;
            s.notifier = &notifier;
            s.probe = [] { return Capacity{std::llround(63.04e9), 0, std::llround(494.4e9)}; };
            s.measureFolders = measureNothing();
            s.bringToFront = [this](QWidget* window, const QString& token) {
                shown.append({window, token});
                bringWindowToFront(window, token);
            };
            return s;
        }
        QWidget* cleanupWindow() {
            CleanupWindowController* controller = delegate.cleanup().controller();
            return controller ? controller->window() : nullptr;
        }
    };

    // Shows a yellow warning and returns the id the server gave it.
    uint warn(Rig& rig) {
        const qsizetype before = server_->ids.size();
        rig.delegate.monitor().checkNow();
        if (!QTest::qWaitFor([&] { return server_->ids.size() > before; }, 15000))
            return 0;
        return server_->ids.last();
    }

private slots:
    void initTestCase() {
        QVERIFY2(bus_.start(), "dbus-daemon did not start");
        address_ = bus_.address();
        // Before anything in this process opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toLatin1());
        qunsetenv("XDG_ACTIVATION_TOKEN");

        QDBusConnection server = QDBusConnection::connectToBus(address_, QStringLiteral("server"));
        QVERIFY(server.isConnected());
        server_ = std::make_unique<NotificationServer>();
        QVERIFY(server.registerObject(kPath, server_.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

        Preferences().setThresholds(80, 50);
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        bus_.stop();
    }

    void theClickHandsTheServersTokenToTheCleanupWindowOnce() {
        Rig rig;
        const uint id = warn(rig);
        QVERIFY(id != 0);

        // What a server of the 1.2 notification specification sends on a click.
        QVERIFY(serverBus().send(signal(QStringLiteral("ActivationToken"), id, QStringLiteral("token-of-the-click"))));
        QVERIFY(serverBus().send(signal(QStringLiteral("ActionInvoked"), id, QStringLiteral("default"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), 1, 15000);
        QVERIFY(rig.cleanupWindow());
        QCOMPARE(rig.shown.first().window, rig.cleanupWindow());
        QCOMPARE(rig.shown.first().token, QStringLiteral("token-of-the-click"));
        QVERIFY(rig.cleanupWindow()->isVisible());
        // Spent: neither a later window nor a child process finds it.
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

        // A second click without a token of its own brings the window forward without the old one.
        QVERIFY(serverBus().send(signal(QStringLiteral("ActionInvoked"), id, QStringLiteral("default"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), 2, 15000);
        QCOMPARE(rig.shown.last().window, rig.cleanupWindow());
        QCOMPARE(rig.shown.last().token, QString());

        // A click with a new token hands over that one.
        QVERIFY(serverBus().send(signal(QStringLiteral("ActivationToken"), id, QStringLiteral("token-of-the-third"))));
        QVERIFY(serverBus().send(signal(QStringLiteral("ActionInvoked"), id, QStringLiteral("default"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), 3, 15000);
        QCOMPARE(rig.shown.last().token, QStringLiteral("token-of-the-third"));
    }

    void tokensThatDoNotBelongToTheClickAreNotUsed_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("otherId");
        QTest::addColumn<QString>("action");
        QTest::newRow("a token another program sends for our id")
            << QStringLiteral("forger") << false << QStringLiteral("default");
        QTest::newRow("the server's token for another notification")
            << QStringLiteral("server") << true << QStringLiteral("default");
        QTest::newRow("the server's token for another action of ours")
            << QStringLiteral("server") << false << QStringLiteral("other");
    }
    void tokensThatDoNotBelongToTheClickAreNotUsed() {
        QFETCH(QString, sender);
        QFETCH(bool, otherId);
        QFETCH(QString, action);
        Rig rig;
        const uint id = warn(rig);
        QVERIFY(id != 0);
        QDBusConnection from = sender == QLatin1String("server")
                                   ? serverBus()
                                   : QDBusConnection::connectToBus(address_, QStringLiteral("forger"));
        QVERIFY(from.isConnected());
        QVERIFY(from.send(signal(QStringLiteral("ActivationToken"), otherId ? id + 100 : id, QStringLiteral("stray"))));
        if (action != QLatin1String("default"))
            QVERIFY(serverBus().send(signal(QStringLiteral("ActionInvoked"), id, action)));
        // Once the bus answers the sender, it has passed its signals on to us.
        QVERIFY(from.interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService()).value());
        QVERIFY(serverBus().send(signal(QStringLiteral("ActionInvoked"), id, QStringLiteral("default"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), 1, 15000);
        QCOMPARE(rig.shown.first().window, rig.cleanupWindow());
        QCOMPARE(rig.shown.first().token, QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
    }
};

QTEST_MAIN(NotificationFocusTest)
#include "tst_notificationfocus.moc"
