// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class Notifier;

// Without a tray (GNOME without its AppIndicator extension, say) nothing shows that we run: one
// notification says so, once the desktop had time to bring its tray up. Where notifications are
// not allowed, the warnings come as alerts and this is left unsaid.
class MissingTrayNotice : public QObject {
    Q_OBJECT
public:
    // `notifier` may be null: then nothing is told.
    explicit MissingTrayNotice(Notifier* notifier, QObject* parent = nullptr);

    // Looks once, after the grace time a panel may need at login.
    void watch();

public slots:
    // Tells now, if the desktop has no tray.
    void tell();

private:
    Notifier* notifier_;
};
