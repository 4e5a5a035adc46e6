// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MissingTrayNotice.h"

#include "Text.h"
#include "platform/Notifier.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// At login the panel may come up well after us (xfce4-panel took six seconds on a quiet machine):
// only a tray still missing after this long is missing.
constexpr int kTrayGraceMs = 15000;

} // namespace

MissingTrayNotice::MissingTrayNotice(Notifier* notifier, QObject* parent) : QObject(parent), notifier_(notifier) {}

void MissingTrayNotice::watch() {
    QTimer::singleShot(kTrayGraceMs, this, &MissingTrayNotice::tell);
}

void MissingTrayNotice::tell() {
    if (QSystemTrayIcon::isSystemTrayAvailable() || !notifier_)
        return;
    Notifier::Message message;
    message.identifier = QStringLiteral("no-tray");
    message.title = L("Halvory läuft ohne Symbol");
    message.body = L("Diese Arbeitsumgebung zeigt keine Statussymbole. Halvory warnt trotzdem, wenn der Speicher "
                     "knapp wird, und ein Klick auf eine Warnung öffnet „Speicher freigeben“.");
    message.urgency = Notifier::Urgency::normal;
    notifier_->post(message, [] {});
}
