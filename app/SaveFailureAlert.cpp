// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SaveFailureAlert.h"

#include "Text.h"
#include "ui/Alert.h"

#include <QTimer>

// One flag routes the failures: report() queues them until showFromNowOn() sets it, and passes
// them straight to tell() afterwards. tell() drops repeats by looking in told_, which allSaved()
// empties.
SaveFailureAlert::SaveFailureAlert(QObject* parent) : QObject(parent) {}

void SaveFailureAlert::showFromNowOn() {
    showing_ = true;
    QTimer::singleShot(0, this, [this] {
        // The queue is emptied before the first alert opens, so nothing that runs during exec()
        // can change the list being walked.
        const QList<PreferenceSaveFailure> waiting = std::exchange(waiting_, {});
        for (const PreferenceSaveFailure& failure : waiting)
            tell(failure);
    });
}

void SaveFailureAlert::report(const PreferenceSaveFailure& failure) {
    if (showing_)
        tell(failure);
    else
        waiting_ += failure;
}

void SaveFailureAlert::allSaved() {
    told_.clear();
}

void SaveFailureAlert::tell(const PreferenceSaveFailure& failure) {
    const QString kind = failure.path + QLatin1Char('\n') + QString::number(failure.error);
    if (told_.contains(kind))
        return;
    // Recorded before exec(), so the same failure reported while the alert is open is not told
    // twice.
    told_.insert(kind);
    Alert::fromError(L("Einstellung konnte nicht gesichert werden"),
                     L("Die Datei „%@“ konnte nicht geschrieben werden: %@. Die Änderung gilt, bis Halvory "
                       "beendet wird.")(failure.path, failure.reason))
        .exec();
}
