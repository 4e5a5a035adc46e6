// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Asks the compositor listening on `socketPath` for an xdg-activation token for `appId`, as a
// launcher does before it starts a program, and returns it; empty with `error` set on failure.
// It speaks the Wayland wire protocol itself (a handful of messages), so no client library or
// protocol scanner is needed. The token carries no seat and no serial: wlroots issues such a token
// as valid.
QString requestActivationToken(const QString& socketPath, const QString& appId, QString* error);
