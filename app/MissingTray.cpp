#include "AppDelegate.h"

#include "Text.h"
#include "platform/Notifier.h"

#include <QSystemTrayIcon>

namespace {

// At login the panel may come up well after us (xfce4-panel took six seconds on a quiet machine):
// only a tray still missing after this long is missing.
constexpr int kTrayGraceMs = 15000;

} // namespace

void AppDelegate::watchForMissingTray() {
    QTimer::singleShot(kTrayGraceMs, this, &AppDelegate::tellMissingTray);
}

// Without a tray (GNOME without its AppIndicator extension, say) nothing shows that we run: one
// notification says so. Where notifications are not allowed, the warnings come as alerts and
// this is left unsaid.
void AppDelegate::tellMissingTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable() || !services_.notifier)
        return;
    Notifier::Message message;
    message.identifier = QStringLiteral("no-tray");
    message.title = L("Halvory läuft ohne Symbol");
    message.body = L("Diese Arbeitsumgebung zeigt keine Statussymbole. Halvory warnt trotzdem, wenn der Speicher "
                     "knapp wird, und ein Klick auf eine Warnung öffnet „Speicher freigeben“.");
    message.urgency = Notifier::Urgency::normal;
    services_.notifier->post(message, [] {});
}
