/*
 * Carries out the menu's commands: start at login, the value in the tray, the check interval and
 * the disk-usage tool. Settings are written first, then the menu and the check or timer are
 * brought in line, and a failed save is reported last, since that alert is modal and would hold up
 * the rest.
 */
#include "AppDelegate.h"

#include "MenuNumber.h"
#include "Settings.h"
#include "Text.h"
#include "platform/LoginItem.h"
#include "platform/StorageTool.h"
#include "ui/Alert.h"

void AppDelegate::toggleLogin() {
    LoginItem* service = services_.loginItem;
    if (!service) {
        loginItem->setChecked(false);
        return;
    }
    QString reason;
    const bool done = service->status() == LoginItem::Status::enabled ? service->unregisterItem(&reason)
                                                                      : service->registerItem(&reason);
    if (!done)
        Alert::fromError(L("Start bei Anmeldung konnte nicht geändert werden"), reason).runModal();
    // The check mark follows the status read after the attempt, so a failed change puts it back.
    loginItem->setChecked(service->status() == LoginItem::Status::enabled);
}

void AppDelegate::toggleShowValue() {
    const Settings::SaveResult failure = Settings::setShowInMenuBar(!Settings::showInMenuBar());
    updateMenuStates();
    checkNow();
    if (failure)
        reportSaveFailure(*failure);
}

void AppDelegate::setInterval(QAction* item) {
    const std::optional<double> minutes = item ? menuNumber(item->data()) : std::nullopt;
    if (!minutes)
        return;
    const Settings::SaveResult failure = Settings::setIntervalMinutes(*minutes);
    updateMenuStates();
    // Reads the stored interval again and starts a full new one.
    scheduleTimer();
    if (failure)
        reportSaveFailure(*failure);
}

void AppDelegate::openStorageSettings() {
    openDiskUsageTool();
}
