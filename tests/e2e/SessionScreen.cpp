// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SessionScreen.h"

#include "E2eSupport.h"
#include "HeadlessDesktopSession.h"

#include <QFile>

// Turns screenshots of a session into images and asks its bus who owns a name. sessionScreen goes
// through a file on disk; settledSessionScreen hands it to settledPicture as the callback that
// takes a shot, so repeated shots overwrite one path.
QImage sessionScreen(const HeadlessDesktopSession& session, const QString& artifacts, const QString& name,
                     const QString& keptPrefix) {
    const QString path = artifacts + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!session.screenshot(path))
        return {};
    // A file that cannot be read gives a null image, and the conversion leaves it null.
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (!name.startsWith(keptPrefix))
        QFile::remove(path);
    return image;
}

QImage settledSessionScreen(const HeadlessDesktopSession& session, const QString& artifacts, const QString& name,
                            const QString& keptPrefix, QString* why, const QRect& area) {
    return settledPicture([&] { return sessionScreen(session, artifacts, name, keptPrefix); }, area, kDesktopPatienceMs,
                          artifacts + QLatin1Char('/') + name + QStringLiteral("-moving"), why);
}

QString sessionBusOwner(const HeadlessDesktopSession& session, const QString& service) {
    const QByteArray answer = session.runTool(
        QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                                  QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                                  QStringLiteral("org.freedesktop.DBus.GetNameOwner"), service});
    // gdbus prints a tuple such as (':1.42',), so the name is what stands between the first two
    // quotes. Output without a quote counts as no owner.
    const qsizetype start = answer.indexOf('\'');
    if (start < 0)
        return {};
    return QString::fromLatin1(answer.mid(start + 1, answer.indexOf('\'', start + 1) - start - 1));
}
