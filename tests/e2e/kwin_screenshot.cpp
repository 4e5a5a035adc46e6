// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Saves the screen of a KWin Wayland session as PNG, through org.kde.KWin.ScreenShot2 (open to a
// test when KWin runs with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1):
//   kwin_screenshot FILE.png WIDTH HEIGHT
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QImage>

#include <cstdio>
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
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    ::close(pipe[1]);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "kwin_screenshot: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    QByteArray data;
    char chunk[65536];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0)
            return 1;
        data.append(chunk, n);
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
