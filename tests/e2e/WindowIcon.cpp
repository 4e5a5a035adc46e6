// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowIcon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Copies the property's pixels into QImages over an X connection of its own, opened and closed
// within the call. An unreachable display, a missing property or one of another type gives an
// empty list.
QList<QImage> windowIcons(const QString& display, unsigned long window) {
    QList<QImage> icons;
    Display* connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return icons;
    const Atom property = XInternAtom(connection, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Up to 1 M longs: every size up to 256 × 256 and more.
    if (XGetWindowProperty(connection, window, property, 0, 1L << 20, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 32) {
        // Format 32 comes as C longs: width, height, then width × height ARGB pixels, repeated.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        unsigned long at = 0;
        while (at + 2 <= count) {
            const unsigned long width = values[at];
            const unsigned long height = values[at + 1];
            at += 2;
            // The limit of 4096 a side keeps width * height at 2^24 or less, so the sum cannot
            // wrap. A lone 16 × 16 icon has count 258: at is 2 here, and 2 + 256 just fits. A bad
            // or cut-off entry ends the loop, and the images before it are kept.
            if (width == 0 || height == 0 || width > 4096 || height > 4096 || at + width * height > count)
                break;
            QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
            // The mask drops the upper half of a 64-bit long, leaving the 32-bit pixel.
            for (unsigned long y = 0; y < height; ++y)
                for (unsigned long x = 0; x < width; ++x)
                    image.setPixel(static_cast<int>(x), static_cast<int>(y),
                                   static_cast<QRgb>(values[at + y * width + x] & 0xffffffffUL));
            icons += image;
            at += width * height;
        }
    }
    // Xlib allocated the buffer, so XFree must release it, even when the format check failed.
    if (data)
        XFree(data);
    XCloseDisplay(connection);
    return icons;
}
