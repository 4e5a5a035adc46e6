// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QString>

// A dbus-daemon of the test's own, ended with this object. Its log goes to the null device: a
// daemon whose standard error nobody reads stops once that pipe is full, and with it every call
// the test waits on.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts a bus of the session type, or the one `configFile` describes
    // (HeadlessDesktop::writeBusConfig); false when it gave no address within 15 seconds.
    bool start(const QString& configFile = QString());
    // Where clients connect; empty until started.
    QString address() const { return address_; }
    // Ends the bus (SIGTERM) and waits for it.
    void stop();

private:
    QProcess process_;
    QString address_;
};
