// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Font configurations of a test's own: a child process sees only the fonts a case names
// (FONTCONFIG_FILE), whatever the machine has installed.
class FontConfigs {
public:
    // The first file of `family` in `style` on this machine; empty without one or without fc-list.
    static QString fontFile(const QString& family, const QString& style);

    // Runs `program` with `arguments` where only the font `files` are installed. False, with the
    // child's errors in *lines, when it did not end well; else its output's lines.
    bool run(const QString& program, const QStringList& arguments, const QStringList& files, QStringList* lines);

private:
    QString configWith(const QStringList& files);

    QTemporaryDir dir_;
    int configs_ = 0;
};
