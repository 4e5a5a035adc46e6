// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11UserTime.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Moves the keyboard focus with raw xcb requests stamped with a time the caller supplies.
// requestFocusAtUserTime() borrows Qt's own X connection, looks up the root window and the atoms,
// writes the time as a property, and then either messages the window manager or sets the focus
// itself. The lookup helpers each send one request and block for its reply; a failed one becomes a
// none value or an empty list. Replies are malloc'ed by xcb, so Reply releases them with
// std::free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* connection() {
    // The native interface is null on platforms other than xcb, which is how
    // requestFocusAtUserTime() ends early there.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of `property` on `window`, or none.
QList<quint32> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr), &std::free);
    QList<quint32> values;
    // A property that does not exist still gets a reply, with format 0, and so ends here as an
    // empty list.
    if (!reply || reply->format != 32 || reply->type != type)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes give 3 values. The request above asks for at most 1024
    // values, so a longer list is cut off there.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    const Reply<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                &std::free);
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void requestFocusAtUserTime(QWidget* window, quint32 userTime) {
    xcb_connection_t* c = connection();
    if (!c || !window || userTime == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t userTimeAtom = atom(c, "_NET_WM_USER_TIME");
    const xcb_atom_t activeAtom = atom(c, "_NET_ACTIVE_WINDOW");

    // The time goes where the window manager reads it: the window Qt named for it, or the window.
    const QList<quint32> timeWindow = property32(c, id, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    const xcb_window_t timeHolder = timeWindow.isEmpty() ? id : timeWindow.first();
    // Sent before the activation request, so that the new time is already in place when that
    // request is handled.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, timeHolder, userTimeAtom, XCB_ATOM_CARDINAL, 32, 1, &userTime);

    if (root != XCB_WINDOW_NONE && property32(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(activeAtom)) {
        const QWindow* focused = QGuiApplication::focusWindow();
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = activeAtom;
        event.data.data32[0] = 1; // from an application
        event.data.data32[1] = userTime;
        event.data.data32[2] = focused ? static_cast<quint32>(focused->winId()) : quint32(XCB_WINDOW_NONE);
        // The message goes to the root window with the two masks a window manager selects there,
        // not to the window itself.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, userTime);
    }
    // xcb only queues requests; without the flush the last ones could wait in the buffer.
    xcb_flush(c);
}
