// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LoginItem.h"

#include <QString>

// Start at login as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/halvory.desktop
// (.config in the home folder when unset, Home.h). Linux knows three states: enabled (the entry
// reads, names a program, and is neither Hidden nor switched off for GNOME), disabled (it reads
// but is Hidden or switched off: a desktop's settings did that for the user), or not registered
// (no entry, or one that cannot be read or names no program); "requires approval" and "not
// found" never occur.
class XdgAutostart final : public LoginItem {
public:
    // `executable` is the absolute path the entry starts; `configHome` overrides the XDG config
    // folder (empty: read from the environment at each use).
    explicit XdgAutostart(QString executable, QString configHome = QString());

    Status status() const override;
    // Replaces the entry whole or leaves it as it was (WholeFile.h), creating the autostart
    // folder when needed.
    bool registerItem(QString* error) override;
    // Removes the entry; an entry that is already gone is success.
    bool unregisterItem(QString* error) override;

    QString entryPath() const;

    // The Exec= value that starts `program` with no arguments: quoted, with ", `, $ and \ escaped
    // for the quoting, % doubled for the field codes, then escaped as a string value.
    static QString execValue(const QString& program);
    // The whole entry for `program`.
    static QByteArray entryText(const QString& program);

private:
    QString executable_;
    QString configHome_;
};
