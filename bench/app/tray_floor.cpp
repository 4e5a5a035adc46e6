// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor the benchmark compares with: the least a Qt tray program is, a tray icon with a
// small menu and nothing else.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::darkGray);
        painter.drawRoundedRect(QRectF(4, 10, 40, 28), 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("81"));
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Frei: 81,4 GB von 271 GB"))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Jetzt prüfen"));
    menu.addAction(QStringLiteral("Beenden"), &app, &QCoreApplication::quit);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("Floor"));
    icon.show();
    return QApplication::exec();
}
