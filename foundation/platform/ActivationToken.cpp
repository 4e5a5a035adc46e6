// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ActivationToken.h"

#include "X11UserTime.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

#include <optional>

namespace {

const char kWaylandVariable[] = "XDG_ACTIVATION_TOKEN";
const char kX11Variable[] = "DESKTOP_STARTUP_ID";
const QString kWaylandKey = QStringLiteral("activation-token");
const QString kX11Key = QStringLiteral("desktop-startup-id");

// A value of a startup notification message: quoted, with its quotes and backslashes escaped.
QByteArray quotedStartupValue(const QByteArray& value) {
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A startup notification message to the root window, in the 20-byte pieces of client messages
// that the freedesktop startup notification protocol prescribes, ended by its NUL byte.
void sendStartupMessage(xcb_connection_t* connection, const QByteArray& message) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return;
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, qstrlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = screen->root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent, std::min<qsizetype>(20, bytes.size() - sent));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Asks for the focus now. Qt's Wayland plugin reads the token from the environment in
// QWaylandXdgSurface::requestActivate and unsets it; it is unset here as well, so that a token the
// plugin did not reach (no xdg-activation, another platform) is not spent later or inherited.
void requestFocus(QWidget* window, const QString& token) {
    if (!token.isEmpty())
        qputenv(kWaylandVariable, token.toUtf8());
    window->activateWindow();
    qunsetenv(kWaylandVariable);
}

// Runs `then` once `window` is on screen (and still visible then).
class OnceExposed final : public QObject {
public:
    OnceExposed(QWidget* widget, QWindow* window, std::function<void(QWidget*)> then)
        : QObject(window), widget_(widget), then_(std::move(then)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Hide) {
            deleteLater(); // hidden before it was shown: the token is of no use any more
        } else if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            // After the expose has been painted and committed: then the surface is mapped.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (widget_ && widget_->isVisible())
                        then_(widget_);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<void(QWidget*)> then_;
};

const QString kMenuClickPrefix = QStringLiteral("halvory-menu-click_TIME");

// The time in a menu click's token, if `token` is one.
std::optional<quint32> menuClickTime(const QString& token) {
    if (!token.startsWith(kMenuClickPrefix))
        return std::nullopt;
    bool ok = false;
    const uint time = QStringView(token).mid(kMenuClickPrefix.size()).toUInt(&ok);
    return ok ? std::optional<quint32>(time) : std::nullopt;
}

// Maps `window` without taking the focus: Qt then gives it the user time 0, which tells the
// window manager not to focus it.
void showWithoutFocus(QWidget* window) {
    if (window->isVisible())
        return;
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (QWindow* handle = window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (QWindow* handle = window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", QVariant());
}

// On X11, the window of a menu click: focused with the click's time, or, without one, shown
// without the focus and marked as asking for attention.
void bringToFrontAtUserTime(QWidget* window, quint32 userTime) {
    const bool mapped = window->isVisible();
    showWithoutFocus(window);
    const std::function<void(QWidget*)> ask = [userTime](QWidget* widget) {
        if (userTime != 0)
            requestFocusAtUserTime(widget, userTime);
        else
            QApplication::alert(widget);
    };
    if (userTime != 0)
        window->raise();
    if (mapped)
        ask(window);
    else
        new OnceExposed(window, window->windowHandle(), ask);
}

} // namespace

QVariantMap takeLaunchTokens() {
    QVariantMap platformData;
    const QByteArray wayland = qgetenv(kWaylandVariable);
    const QByteArray x11 = qgetenv(kX11Variable);
    if (!wayland.isEmpty())
        platformData.insert(kWaylandKey, QString::fromUtf8(wayland));
    if (!x11.isEmpty())
        platformData.insert(kX11Key, QString::fromUtf8(x11));
    qunsetenv(kWaylandVariable);
    qunsetenv(kX11Variable);
    return platformData;
}

QString activationTokenFrom(const QVariantMap& platformData) {
    return activationTokenFrom(platformData, onWayland());
}

QString activationTokenFrom(const QVariantMap& platformData, bool wayland) {
    const QString startupId = platformData.value(kX11Key).toString();
    if (!wayland)
        return startupId;
    const QString token = platformData.value(kWaylandKey).toString();
    return token.isEmpty() ? startupId : token;
}

void completeLaunch(const QVariantMap& platformData) {
    const QString startupId = platformData.value(kX11Key).toString();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (startupId.isEmpty() || !x11 || !x11->connection())
        return;
    sendStartupMessage(x11->connection(), "remove: ID=" + quotedStartupValue(startupId.toUtf8()));
}

QString menuClickToken(uint userTime) {
    return onX11() ? kMenuClickPrefix + QString::number(userTime) : QString();
}

void bringWindowToFront(QWidget* window, const QString& token) {
    if (const std::optional<quint32> userTime = menuClickTime(token); userTime && onX11()) {
        bringToFrontAtUserTime(window, *userTime);
        return;
    }
    // A window already shown is mapped, also where it is out of sight (on another workspace): the
    // compositor may bring it there.
    const bool mapped = window->isVisible();
    window->show();
    window->raise();
    if (mapped || token.isEmpty() || !onWayland()) {
        requestFocus(window, token);
        return;
    }
    window->activateWindow(); // Qt's own request, for what it is worth before the window is mapped
    new OnceExposed(window, window->windowHandle(), [token](QWidget* widget) { requestFocus(widget, token); });
}
