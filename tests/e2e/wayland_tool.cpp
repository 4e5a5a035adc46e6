// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a launcher and an input device do on a Wayland desktop, for tests, on the compositor of
// $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY:
//   wayland_tool token APP-ID      prints an xdg-activation token for APP-ID
//   wayland_tool input STEP ...    sends fake input through KWin ("move X Y", "press 272", "key 1")
//   wayland_tool hold              keeps a fake input device, and so a pointer on the seat, until
//                                  KWin ends; prints "holding" once KWin has it
// KWin grants a program these only through a launcher entry that names it by its path.
#include "WaylandActivation.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    const QString socket = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QLatin1Char('/') +
                           QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    QString error;
    if (arguments.size() == 2 && arguments[0] == QLatin1String("token")) {
        const QString token = requestActivationToken(socket, arguments[1], &error);
        if (!token.isEmpty()) {
            std::printf("%s\n", token.toUtf8().constData());
            return 0;
        }
    } else if (arguments.size() == 1 && arguments[0] == QLatin1String("hold")) {
        const auto held = [] {
            std::printf("holding\n");
            std::fflush(stdout);
        };
        if (holdFakeInputDevice(socket, held, &error))
            return 0;
    } else if (arguments.size() > 1 && arguments[0] == QLatin1String("input")) {
        if (sendFakeInput(socket, arguments.mid(1), &error))
            return 0;
    } else {
        error = QStringLiteral("usage: wayland_tool token APP-ID | input STEP ... | hold");
    }
    std::fprintf(stderr, "wayland_tool: %s\n", error.toUtf8().constData());
    return 1;
}
