// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts a program and reports how long it takes until its tray icon shows pixels:
//   bench_first_paint <program> [arguments...]
// Prints "first_paint_ms <n>" (or "first_paint_ms none" after 10 s), then ends the program.
// The icon is the program's viewable window no larger than 64 × 64 (found through _NET_WM_PID);
// it counts as drawn once its pixels are not all of one colour.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool pidOf(Display* display, Window window, Atom pidAtom, long* pid) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return false;
    const bool found = count == 1 && format == 32;
    if (found)
        *pid = *reinterpret_cast<long*>(data);
    XFree(data);
    return found;
}

bool drawn(Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < height && !varied; ++y)
        for (int x = 0; x < width && !varied; ++x)
            varied = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varied;
}

// Walks the window tree for a drawn icon of `child`.
bool iconDrawn(Display* display, Window window, Atom pidAtom, pid_t child) {
    long pid = 0;
    XWindowAttributes attributes;
    if (pidOf(display, window, pidAtom, &pid) && pid == child && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable && attributes.width <= 64 && attributes.height <= 64 &&
        drawn(display, window, attributes.width, attributes.height))
        return true;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = iconDrawn(display, children[i], pidAtom, child);
    if (children)
        XFree(children);
    return found;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // windows come and go while we walk
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    double elapsed = -1;
    while (nowMs() - start < 10000) {
        if (iconDrawn(display, DefaultRootWindow(display), pidAtom, child)) {
            elapsed = nowMs() - start;
            break;
        }
        usleep(1000);
    }
    if (elapsed >= 0)
        std::printf("first_paint_ms %.1f\n", elapsed);
    else
        std::printf("first_paint_ms none\n");
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
