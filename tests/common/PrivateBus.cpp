// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivateBus.h"

#include <QDeadlineTimer>

// Runs a private dbus-daemon as a child process and takes its address from the first line it
// prints; start() ends an earlier daemon first, so one object can start several in turn.
bool PrivateBus::start(const QString& configFile) {
    stop();
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("dbus-daemon"),
                   {configFile.isEmpty() ? QStringLiteral("--session") : QStringLiteral("--config-file=") + configFile,
                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!process_.waitForStarted())
        return false;
    QByteArray line;
    // One deadline covers the whole line: the address may come in pieces, and a further wait gets
    // just the time left.
    const QDeadlineTimer deadline(15000);
    while (!line.contains('\n') && !deadline.hasExpired() && process_.waitForReadyRead(int(deadline.remainingTime())))
        line += process_.readAllStandardOutput();
    address_ = QString::fromLatin1(line.trimmed());
    return line.contains('\n') && !address_.isEmpty();
}

void PrivateBus::stop() {
    address_.clear();
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}
