// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QString>

class HeadlessDesktopSession;

// What the tests on a whole desktop session read of its screen and bus.

// A screenshot of `session` as RGB32, saved as <artifacts>/<name>.png and kept there only when
// `name` begins with `keptPrefix` (every shot when it is empty); null when none could be taken.
QImage sessionScreen(const HeadlessDesktopSession& session, const QString& artifacts, const QString& name,
                     const QString& keptPrefix = QString());

// `area` of the screen once what moves there (a menu opening, a window fading in) has played out,
// as settledPicture takes it; null with `why` set when it still moved after kDesktopPatienceMs.
QImage settledSessionScreen(const HeadlessDesktopSession& session, const QString& artifacts, const QString& name,
                            const QString& keptPrefix, QString* why, const QRect& area = QRect(0, 0, 1280, 800));

// The unique name that owns `service` on the session's bus, or empty.
QString sessionBusOwner(const HeadlessDesktopSession& session, const QString& service);
