// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ActivationToken.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

const char kWaylandVariable[] = "XDG_ACTIVATION_TOKEN";
const char kX11Variable[] = "DESKTOP_STARTUP_ID";
const QString kWaylandKey = QStringLiteral("activation-token");
const QString kX11Key = QStringLiteral("desktop-startup-id");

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

// Asks for the focus with `token` once `window` is on screen.
class FocusOnceExposed final : public QObject {
public:
    FocusOnceExposed(QWidget* widget, QWindow* window, const QString& token)
        : QObject(window), widget_(widget), token_(token) {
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
                        requestFocus(widget_, token_);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    QString token_;
};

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
    return platformData.value(onWayland() ? kWaylandKey : kX11Key).toString();
}

void bringWindowToFront(QWidget* window, const QString& token) {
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
    new FocusOnceExposed(window, window->windowHandle(), token);
}
