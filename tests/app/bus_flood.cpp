// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Floods a tray item with Properties.Get(IconPixmap), as a hostile or broken program on the
// session bus would: bus_flood ADDRESS SERVICE PER_SECOND SECONDS no-reply|unread
// "no-reply" sends each call with the flag that asks for no reply; "unread" asks for replies
// but never waits for them and drops what comes. Prints how many calls it sent.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: bus_flood ADDRESS SERVICE PER_SECOND SECONDS no-reply|unread\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args.at(1), QStringLiteral("flood"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bus_flood: cannot connect\n");
        return 1;
    }
    const qint64 perSecond = args.at(3).toLongLong();
    const qint64 seconds = args.at(4).toLongLong();
    const bool noReply = args.at(5) == QLatin1String("no-reply");
    QDBusMessage get =
        QDBusMessage::createMethodCall(args.at(2), QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");

    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    while (clock.elapsed() < seconds * 1000) {
        // Keeps to the rate in slices of 10 ms.
        const qint64 due = clock.elapsed() * perSecond / 1000;
        for (; sent < due; ++sent) {
            if (noReply)
                bus.send(get); // QtDBus sends these with the no-reply flag
            else
                bus.asyncCall(get);
        }
        // Replies that came are dropped unread; nothing waits for them.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    std::printf("%lld\n", static_cast<long long>(sent));
    std::fflush(stdout);
    std::_Exit(0); // without tearing down thousands of calls still waiting
}
