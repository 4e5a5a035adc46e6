// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <utility>

// The watcher a tray host runs. It lives in a thread of its own, so that the program's blocking
// question whether a host is there gets its answer while the test's thread waits.
class HostWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }
    // Who sent each registration.
    QStringList senders() const {
        QMutexLocker lock(&mutex_);
        return senders_;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&mutex_);
        items_.append(service);
        senders_.append(message().service());
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex mutex_;
    QStringList items_;
    QStringList senders_;
};

// A tray host on a private bus: a HostWatcher served as org.kde.StatusNotifierWatcher from a
// thread of its own, on the connection named "host", until this object goes.
struct TrayHost {
    QDBusConnection bus{QString()};
    HostWatcher* watcher = nullptr;

    ~TrayHost() { stop(); }
    // False when the connection or a registration failed.
    bool start(const QString& address) {
        bus = QDBusConnection::connectToBus(address, QStringLiteral("host"));
        if (!bus.isConnected())
            return false;
        watcher = new HostWatcher;
        watcher->moveToThread(&thread_);
        thread_.start();
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    void stop() {
        if (!watcher)
            return;
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("host"));
        thread_.quit();
        thread_.wait();
        delete std::exchange(watcher, nullptr);
    }

private:
    QThread thread_;
};

// An icon image as a host reads it, back as a QImage (null when the sizes do not fit the bytes).
inline QImage imageFromStatusNotifierPixmap(const StatusNotifierPixmap& pixmap) {
    if (pixmap.width <= 0 || pixmap.height <= 0 || pixmap.bytes.size() != qsizetype(pixmap.width) * pixmap.height * 4)
        return {};
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(pixmap.bytes.constData());
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, in += 4)
            row[x] = qFromBigEndian<quint32>(in);
    }
    return image;
}
