#include "AppDelegate.h"

#include "Settings.h"
#include "Text.h"
#include "ui/Alert.h"

// A save that failed is told once per file and reason: a disk that stays full would otherwise
// answer every later change with the same alert. The value holds for the session regardless.
void AppDelegate::reportSaveFailure(const Settings::SaveFailure& failure) {
    const QString kind = failure.path + QLatin1Char('\n') + QString::number(failure.error);
    if (reportedSaveFailures_.contains(kind))
        return;
    reportedSaveFailures_.insert(kind);
    Alert::fromError(L("Einstellung konnte nicht gesichert werden"),
                     L("Die Datei „%@“ konnte nicht geschrieben werden: %@. Die Änderung gilt, bis Halvory "
                       "beendet wird.")(failure.path, failure.reason))
        .runModal();
}
