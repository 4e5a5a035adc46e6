// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

// Starts this test program again in `child`, which tells by its environment what to do there. With
// `setpriv` (its path) the child runs as the unprivileged `nobody`, with no groups: what a root test
// shows must hold for a user who owns nothing outside the test's folders.
inline void startThisProgramAgain(QProcess& child, const QString& setpriv = QString()) {
    const QString self = QCoreApplication::applicationFilePath();
    if (setpriv.isEmpty())
        child.start(self, QStringList());
    else
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), self});
}
