// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayMenu.h"

#include "MenuShortcuts.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Without a window of ours to be transient for, a Wayland popup becomes an ordinary toplevel,
// which tiling compositors stretch over the screen.
bool popupsNeedAParent() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The items of a tray menu in a window of their own: fixed in size, so tiling compositors float it.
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

} // namespace

void showTrayMenu(QMenu* menu, QSystemTrayIcon::ActivationReason reason) {
    if (!menu || (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context))
        return;
    // An XEmbed tray has shown the menu itself by the time it reports a secondary click.
    if (reason == QSystemTrayIcon::Context && menu->isVisible())
        return;
    if (!popupsNeedAParent()) {
        menu->popup(QCursor::pos());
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
