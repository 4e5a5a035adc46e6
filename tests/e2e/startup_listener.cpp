// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Listens on the root window for startup notification messages, as a desktop's launch feedback
// does, and prints each whole message on a line of its own ("remove: ID=..."). Prints "ready"
// once it listens; runs until it is ended.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_listener: no display\n");
        return 1;
    }
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string message;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8)
            continue;
        if (event.xclient.message_type == begin)
            message.clear();
        else if (event.xclient.message_type != more)
            continue;
        const char* bytes = event.xclient.data.b;
        const size_t length = strnlen(bytes, 20);
        message.append(bytes, length);
        if (length < 20) {
            std::printf("%s\n", message.c_str());
            std::fflush(stdout);
            message.clear();
        }
    }
}
