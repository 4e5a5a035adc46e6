// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Saves the screen of a KWin Wayland session as PNG, through org.kde.KWin.ScreenShot2 (open to a
// test when KWin runs with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1):
//   kwin_screenshot FILE.png WIDTH HEIGHT
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QImage>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: kwin_screenshot FILE.png WIDTH HEIGHT\n");
        return 2;
    }
    int pipe[2];
    if (::pipe(pipe) != 0)
        return 1;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                       QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
    call << 0 << 0 << arguments[2].toUInt() << arguments[3].toUInt()
         << QVariantMap{{QStringLiteral("native-resolution"), true}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]));
    // KWin writes the pixels while it answers, more than a pipe holds: they are read meanwhile.
    // The pending call keeps a copy of the pipe's end open, so the end of the pixels is known by
    // their size in the answer, not by the end of the pipe.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 30000);
    ::close(pipe[1]);
    QByteArray data;
    QDBusMessage reply;
    qsizetype needed = -1;
    for (int idle = 0; idle < 300 && (needed < 0 || data.size() < needed);) {
        pollfd ready{pipe[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char chunk[65536];
            const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            data.append(chunk, n);
            idle = 0;
        } else {
            ++idle;
        }
        if (needed < 0 && pending.isFinished()) {
            reply = pending.reply();
            if (reply.type() != QDBusMessage::ReplyMessage)
                break;
            const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().value(0));
            needed =
                qsizetype(info.value(QStringLiteral("stride")).toInt()) * info.value(QStringLiteral("height")).toInt();
        }
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "kwin_screenshot: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = info.value(QStringLiteral("width")).toInt();
    const int height = info.value(QStringLiteral("height")).toInt();
    const int stride = info.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(info.value(QStringLiteral("format")).toInt());
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) {
        std::fprintf(stderr, "kwin_screenshot: %d bytes for %dx%d\n", int(data.size()), width, height);
        return 1;
    }
    const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format);
    return image.save(arguments[1], "PNG") ? 0 : 1;
}
