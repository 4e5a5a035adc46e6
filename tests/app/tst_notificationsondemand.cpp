// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AlertAnswerer.h"
#include "AppDelegate.h"
#include "FakeClock.h"
#include "HeadlessDesktop.h"
#include "NoFolderMeasure.h"
#include "Preferences.h"
#include "platform/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// Warnings on a desktop whose notification server is not running until the bus starts it for the
// first Notify (XFCE's and MATE's; any desktop at login before its server is up).
class NotificationsOnDemandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HeadlessDesktop> desktop_;

    QDBusConnectionInterface* bus() const { return QDBusConnection::sessionBus().interface(); }
    bool serverRunning() const {
        return bus()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    }
    int displayed() const {
        return desktop_->runTool(QStringLiteral("dunstctl"), {"count", "displayed"}).trimmed().toInt();
    }

private slots:
    void initTestCase() {
        HeadlessDesktop::Options options;
        options.trayHost = false;
        options.notifications = false;
        options.notificationsOnDemand = true;
        desktop_ = std::make_unique<HeadlessDesktop>(options);
        QString error;
        QVERIFY2(desktop_->start(&error), qPrintable(error));
        desktop_->applyToThisProcess(); // before anything here opens the session bus

        Preferences().setThresholds(80, 50);
    }

    void cleanupTestCase() { desktop_.reset(); }

    void theWarningStartsTheServerAndOnlyItsClicksCount() {
        QVERIFY(!serverRunning());
        QVERIFY(bus()->activatableServiceNames().value().contains(QStringLiteral("org.freedesktop.Notifications")));
        AlertAnswerer noAlert(QDialogButtonBox::AcceptRole, true);

        FakeClock clock;
        DBusNotifier notifier;
        std::optional<Capacity> capacity;
        AppServices services;
        services.measureFolders = measureNothing(); // no walk of the machine's home
        services.clock = &clock;
        services.notifier = &notifier;
        services.probe = [&capacity] { return capacity; };
        AppDelegate delegate(services);
        const auto check = [&](double freeGB) {
            capacity = Capacity{std::llround(freeGB * 1e9), 0, std::llround(494.4e9)};
            delegate.monitor().checkNow();
        };

        check(63.04);
        QTRY_VERIFY_WITH_TIMEOUT(serverRunning(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 30000);

        // The server the bus started is the one whose clicks count: another program sending
        // ActionInvoked for every id ours could have is not.
        QSignalSpy clicks(&notifier, &Notifier::activated);
        QDBusConnection forger = QDBusConnection::connectToBus(desktop_->sessionBusAddress(), QStringLiteral("forger"));
        QVERIFY(forger.isConnected());
        for (uint id = 1; id <= 16; ++id) {
            QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            forged << id << QStringLiteral("default");
            QVERIFY(forger.send(forged));
        }
        // Once the bus has answered both of us, the forged signals have reached us.
        QVERIFY(forger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
        QVERIFY(serverRunning());
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));

        // The red warning replaces the yellow one on the server that is now running: counted by
        // the server's answers to us.
        const QString server = bus()->serviceOwner(QStringLiteral("org.freedesktop.Notifications")).value();
        const QString answersLog = desktop_->workDir() + QStringLiteral("/answers.log");
        QVERIFY(desktop_->spawn(
                    QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--session"), QStringLiteral("type='method_return',sender='%1',destination='%2'")
                                                      .arg(server, QDBusConnection::sessionBus().baseService())},
                    answersLog) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(answersLog).size() > 0, 15000);
        const auto answers = [&answersLog] {
            QFile log(answersLog);
            return log.open(QIODevice::ReadOnly) ? log.readAll().count("method return") : -1;
        };
        clock.advance(60);
        check(42.3);
        QTRY_COMPARE_WITH_TIMEOUT(answers(), 1, 30000);
        QCOMPARE(displayed(), 1);
        QVERIFY(desktop_->invokeDefaultAction());
        QVERIFY(clicks.wait(30000));
        QCOMPARE(clicks.first().first().toString(), QStringLiteral("ssd-warning"));
        QTRY_VERIFY(delegate.cleanup().controller());

        const QJsonArray history = desktop_->notificationHistory();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().toObject().value(QStringLiteral("summary")).toString(),
                 QStringLiteral("🔴 SSD fast voll!"));
        QVERIFY2(!noAlert.answered, qPrintable(noAlert.message));
    }
};

QTEST_MAIN(NotificationsOnDemandTest)
#include "tst_notificationsondemand.moc"
