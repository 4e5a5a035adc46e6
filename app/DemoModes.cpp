// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DemoModes.h"

#include "ThresholdEditor.h"
#include "TrayView.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {

// Where the icon's place is known (an XEmbed tray), it is printed and the menu opens there; on a
// StatusNotifierItem host, which never tells it, the menu opens at the pointer.
void showMenuDemo(TrayView& tray) {
    QMenu* menu = tray.menu();
    if (tray.statusNotifierItem())
        menu->popup(QCursor::pos());
    const QSystemTrayIcon* icon = tray.icon();
    if (!icon)
        return;
    const QRect frame = icon->geometry();
    if (!frame.isEmpty()) {
        std::printf("STATUS %d %d\n", frame.x(), frame.x() + frame.width());
        std::fflush(stdout);
    }
    menu->popup(frame.isEmpty() ? QCursor::pos() : frame.center());
}

} // namespace

void startDemo(const QString& demo, TrayView& tray, ThresholdEditor& thresholds) {
    if (demo == QLatin1String("menu"))
        QTimer::singleShot(1000, &tray, [&tray] { showMenuDemo(tray); });
    else if (demo == QLatin1String("thresholds"))
        QTimer::singleShot(1000, &thresholds, &ThresholdEditor::edit);
}
