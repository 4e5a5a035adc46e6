// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppIcon.h"

#include "AppId.h"

// Collects the built-in PNGs, eight sizes from 16 to 256 pixels, as the fallback for the theme
// lookup.
QIcon appIcon() {
    QIcon builtIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QString::fromLatin1(kAppId), builtIn);
}
