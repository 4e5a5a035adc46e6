// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The fonts of the emoji cases: a child process sees DejaVu Sans alone, or with Noto Color Emoji
// beside it (a fontconfig file of the test's own in FONTCONFIG_FILE), whatever the machine has.
class EmojiFonts {
public:
    static constexpr const char* kMissing =
        "needs fc-list, fonts-dejavu-core and fonts-noto-color-emoji (scripts/install-deps.sh)";

    // False when fc-list or either font is missing.
    bool find();

    // Runs `program` with `arguments` under the case's fonts. False, with the child's errors in
    // *lines, when it did not end well; else its output's lines.
    bool run(const QString& program, const QStringList& arguments, bool colourEmoji, QStringList* lines);

private:
    QString configWith(const QStringList& files);

    QString dejaVu_;
    QString colourEmoji_;
    QTemporaryDir dir_;
    int configs_ = 0;
};
