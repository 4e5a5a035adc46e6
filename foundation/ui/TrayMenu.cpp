// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayMenu.h"

#include "MenuShortcuts.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Without a window of ours to be transient for, a Wayland popup becomes an ordinary toplevel,
// which tiling compositors stretch over the screen.
bool popupsNeedAParent() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The items of a tray menu in a window of their own: fixed in size, so tiling compositors float it.
// A toplevel all the same: Qt 6.4 sends a Qt::Tool window as the very same xdg_toplevel, and an
// xdg_popup needs a surface of ours to hang from, which the host's icon is not.
class MenuWindow final : public QWidget {
public:
    explicit MenuWindow(QMenu* source) : QWidget(source, Qt::Window | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QGuiApplication::applicationDisplayName());
        items_ = new QMenu(this);
        items_->setWindowFlags(Qt::Widget);
        items_->addActions(source->actions());
        acceptShortcutsWhileOpen(items_);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(items_);
        // A choice and Escape hide the menu; the window goes with it.
        connect(items_, &QMenu::aboutToHide, this, &QWidget::close);
        setFixedSize(sizeHint());
        setFocusProxy(items_);
    }

    void open() {
        show();
        raise();
        activateWindow();
        items_->setFocus();
    }

protected:
    bool event(QEvent* event) override {
        // A submenu takes the focus for a moment; another window for good.
        if (event->type() == QEvent::WindowDeactivate)
            QTimer::singleShot(0, this, [this] {
                if (!isActiveWindow() && !QApplication::activePopupWidget())
                    close();
            });
        return QWidget::event(event);
    }

private:
    QMenu* items_ = nullptr;
};

// A host's place in device pixels as a place on our screens, the pointer's when there is none.
// Qt keeps a screen's top left the same in both, and scales from there.
QPoint screenPlace(QPoint at) {
    if (at.isNull())
        return QCursor::pos();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        const QRect area = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        if (QRect(area.topLeft(), area.size() * ratio).contains(at))
            return area.topLeft() + (at - area.topLeft()) / ratio;
    }
    // Off every screen: the nearest place on the main one.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return at;
    const QRect area = screen->geometry();
    return QPoint(std::clamp(at.x(), area.left(), area.right()), std::clamp(at.y(), area.top(), area.bottom()));
}

} // namespace

void showTrayMenu(QMenu* menu, QSystemTrayIcon::ActivationReason reason) {
    showTrayMenuAt(menu, reason, QPoint());
}

void showTrayMenuAt(QMenu* menu, QSystemTrayIcon::ActivationReason reason, QPoint at) {
    if (!menu || (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context))
        return;
    // An XEmbed tray has shown the menu itself by the time it reports a secondary click.
    if (reason == QSystemTrayIcon::Context && menu->isVisible())
        return;
    if (!popupsNeedAParent()) {
        menu->popup(screenPlace(at));
        return;
    }
    if (auto* open = menu->findChild<MenuWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->close();
        return;
    }
    showTrayMenuWindow(menu);
}

QWidget* showTrayMenuWindow(QMenu* menu) {
    auto* window = new MenuWindow(menu);
    window->open();
    return window;
}
