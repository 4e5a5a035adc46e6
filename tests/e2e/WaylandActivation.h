// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Asks the compositor listening on `socketPath` for an xdg-activation token for `appId`, as a
// launcher does before it starts a program, and returns it; empty with `error` set on failure.
// It speaks the Wayland wire protocol itself (a handful of messages), so no client library or
// protocol scanner is needed. The token carries no seat and no serial: wlroots issues such a token
// as valid.
QString requestActivationToken(const QString& socketPath, const QString& appId, QString* error);

// Sends `steps` to KWin through org_kde_kwin_fake_input, as an input device would, and waits until
// the compositor has read them. KWin offers that interface only to a program that a launcher entry
// grants it (X-KDE-Wayland-Interfaces). A step is "move X Y" (absolute, in logical pixels),
// "press BUTTON", "release BUTTON" (Linux button codes, 272 the left one) or "key CODE" (a Linux
// key code, pressed and released). False with `error` set on failure.
bool sendFakeInput(const QString& socketPath, const QStringList& steps, QString* error);

// Makes a fake input device and keeps it until KWin ends, calling `held` once KWin has it. KWin's
// seat has a pointer only while a pointing device exists, and a client binds its wl_pointer a round
// trip after the seat says so: without a device that outlives each `sendFakeInput`, the clicks
// went out before any client could receive them. False with `error` set when there is no device.
bool holdFakeInputDevice(const QString& socketPath, const std::function<void()>& held, QString* error);
