// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShowFolder.h"

#include "Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

// Asks the desktop's file manager over D-Bus to show a folder, and starts xdg-open when there is
// no session bus or the call ends in an error. Both ways return without waiting, and a failure of
// the last resort is only logged.
void openWithXdgOpen(const QString& folder) {
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    process.setArguments({folder});
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        qCWarning(lcDBus) << "neither the file manager nor xdg-open could show" << folder;
}

} // namespace

void showFolderInFileManager(const QString& folder, QObject* context) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithXdgOpen(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)} << QString();
    // No answer within 10 seconds counts as an error too, so xdg-open then runs. The watcher
    // belongs to `context`: if that is destroyed first, the fallback never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [folder](QDBusPendingCallWatcher* done) {
        // Deleted later, as the watcher is still emitting its signal here.
        done->deleteLater();
        const QDBusPendingReply<> reply = *done;
        if (reply.isError()) {
            qCInfo(lcDBus) << "FileManager1.ShowFolders failed:" << reply.error().message() << "- trying xdg-open";
            openWithXdgOpen(folder);
        }
    });
}
