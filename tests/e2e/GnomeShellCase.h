// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HeadlessDesktopSession.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

// Where GNOME Shell puts things on a 1280x800 screen at scale 1.
// The top bar's height.
inline constexpr int kBarHeight = 30;
// Right of the clock, left of the system menu: where the extension puts tray icons.
inline const QRect kTrayArea(800, 0, 1232 - 800, kBarHeight);
// Below that: where a menu of the icon opens (notification banners open further left).
inline const QRect kMenuArea(900, kBarHeight, 380, 800 - kBarHeight);

// What the tests on GNOME Shell's X11 and Wayland sessions start with: the session with this
// build's package installed and the program in it, a yellow warning at once (the lower threshold
// far above the free space); screenshots kept among the artifacts when named "gnome-…".
class GnomeShellCase : public QObject {
    Q_OBJECT
public:
    GnomeShellCase(HeadlessDesktopSession::Kind kind, QString artifacts, QString buildDir, QString cpack);

private slots:
    void initTestCase();

protected:
    QImage screen(const QString& name) const;

    const QString artifacts_;
    HeadlessDesktopSession session_;
    QString root_;
    qint64 app_ = -1;
    QRect icon_;          // the tray icon, once found
    QPoint notification_; // the warning in the message list, once found

private:
    const QString buildDir_;
    const QString cpack_;
};
