// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Prints each argument as withDrawableEmoji leaves it under this process's fonts, one a line.
// The test runs it with font configurations of its own (FONTCONFIG_FILE).

#include "ui/Emoji.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);
    for (const QString& text : app.arguments().mid(1))
        out << withDrawableEmoji(text) << '\n';
    return 0;
}
