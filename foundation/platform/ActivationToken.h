// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

// Activation tokens: the permission that a launcher or a notification server hands over with a
// request, so that the window it opens may take the focus where the compositor enforces that
// (xdg-activation on Wayland; a startup notification id on X11). A token counts once.

// Takes the tokens this process was started with out of its environment, as the platform data of
// org.freedesktop.Application's Activate: XDG_ACTIVATION_TOKEN as "activation-token",
// DESKTOP_STARTUP_ID as "desktop-startup-id". Call it before the QApplication is made (Qt's X11
// plugin takes DESKTOP_STARTUP_ID for itself); no child and no later window gets them then.
QVariantMap takeLaunchTokens();

// The token of Activate's `platformData` that the running window system can use, or empty. On
// Wayland that is the xdg-activation token, or else the startup id: GLib before 2.76 hands a
// launched program only DESKTOP_STARTUP_ID, which GNOME's compositor issues as an xdg-activation
// token too.
QString activationTokenFrom(const QVariantMap& platformData);
QString activationTokenFrom(const QVariantMap& platformData, bool wayland);

// Tells an X11 desktop that the launch behind the startup id of `platformData` is complete, so
// that its launch feedback (a busy pointer, a task-bar entry) ends: a launcher that asked for
// startup notification waits for that, and neither launch of this program maps a window of its
// own with the id (the first has none to show, a later one ends at once). Elsewhere nothing.
void completeLaunch(const QVariantMap& platformData);

// The token of a click in a menu that a tray host draws from what we export: its "clicked" event
// carries the X server time of the click, or 0 where no user acted (any program may send one). On
// X11 it is a startup id with that time ("…_TIME<time>"), on which the window takes the focus only
// as that time allows; elsewhere it is empty.
QString menuClickToken(uint userTime);

// Shows `window` in front and asks for the focus, spending `token` on it (empty: as Qt does
// unaided). A menu click's token on X11 asks with the click's time, and with none shows the window
// without the focus and asks for attention instead. On X11 a startup id arrives here but asks for nothing more than
// Qt's own request: Qt 6.4 takes a startup id only from DESKTOP_STARTUP_ID at start-up, and offers another one for a
// window only through its private platform interface (the xcb plugin's "setstartupid"). A window that was hidden asks
// once it is on screen, since a compositor ignores a request for a surface it has not mapped.
void bringWindowToFront(QWidget* window, const QString& token);

using FrontBringer = std::function<void(QWidget* window, const QString& token)>;
