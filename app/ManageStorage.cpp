// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ManageStorage.h"

#include "Text.h"
#include "platform/DiskUsageTool.h"
#include "ui/Alert.h"

// Looks the tool up afresh on each call and hands the found value straight to the start, so the
// alert is built only when the lookup comes back empty.
void manageStorage() {
    if (const std::optional<QString> tool = findDiskUsageTool()) {
        startDiskUsageTool(*tool);
        return;
    }
    Alert alert;
    alert.icon = Alert::Icon::information;
    alert.text = L("Kein Programm zur Speicheranalyse gefunden");
    // The names are joined into the text's single placeholder, however many there are.
    alert.informativeText =
        L("„Speicher verwalten …“ öffnet eines dieser Programme: %@. Installiere eines davon "
          "über die Paketverwaltung deines Systems.")(diskUsageToolNames().join(QStringLiteral(", ")));
    alert.exec();
}
