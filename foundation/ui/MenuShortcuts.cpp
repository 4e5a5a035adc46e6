// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MenuShortcuts.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace {

// The enabled, visible item of `menu` or its submenus whose shortcut is `keys`.
QAction* itemFor(const QMenu* menu, const QKeySequence& keys) {
    for (QAction* item : menu->actions()) {
        if (!item->isEnabled() || !item->isVisible())
            continue;
        if (item->menu()) {
            if (QAction* inner = itemFor(item->menu(), keys))
                return inner;
        } else if (!item->shortcut().isEmpty() && item->shortcut().matches(keys) == QKeySequence::ExactMatch) {
            return item;
        }
    }
    return nullptr;
}

class ShortcutFilter final : public QObject {
public:
    explicit ShortcutFilter(QMenu* root) : QObject(root), root_(root) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !qobject_cast<QMenu*>(watched))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Plain keys stay the menu's own (arrows, Return, letters of the items).
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        QAction* item = itemFor(root_, QKeySequence(key->keyCombination()));
        if (!item)
            return false;
        // Closed first, so that what the item opens is not left under the menu's grab.
        const QPointer<QAction> chosen(item);
        closeChain(static_cast<QMenu*>(watched));
        QMetaObject::invokeMethod(
            root_,
            [chosen] {
                if (chosen && chosen->isEnabled())
                    chosen->trigger();
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    void closeChain(QMenu* open) const {
        for (QMenu* menu = open; menu; menu = qobject_cast<QMenu*>(menu->parentWidget()))
            menu->hide();
        root_->hide();
    }

    QMenu* root_;
};

void watch(QMenu* menu, ShortcutFilter* filter) {
    menu->installEventFilter(filter);
    for (QAction* item : menu->actions())
        if (item->menu())
            watch(item->menu(), filter);
}

} // namespace

void acceptShortcutsWhileOpen(QMenu* menu) {
    auto* filter = new ShortcutFilter(menu);
    watch(menu, filter);
    // Submenus added later are watched when the menu next opens.
    QObject::connect(menu, &QMenu::aboutToShow, filter, [menu, filter] { watch(menu, filter); });
}
