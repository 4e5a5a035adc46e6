// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Preferences.h"

#include <QList>
#include <QObject>
#include <QSet>

// Tells of a failed save, once per file and reason until a save succeeds again: a disk that stays
// full would otherwise answer every later change with the same alert, while a disk that fills up
// again after a successful save is news. The value holds for the session regardless.
// Failures that come before the launch is through wait for it, so that the launch is never held
// up by an alert. Main thread only.
class SaveFailureAlert : public QObject {
    Q_OBJECT
public:
    explicit SaveFailureAlert(QObject* parent = nullptr);

    // From now on failures are told as they come; those that waited are told right after the
    // current event.
    void showFromNowOn();

public slots:
    void report(const PreferenceSaveFailure& failure);
    // Everything is in the file again: the next failure is told, whatever was told before.
    void allSaved();

private:
    void tell(const PreferenceSaveFailure& failure);

    bool showing_ = false;
    QList<PreferenceSaveFailure> waiting_;
    QSet<QString> told_; // file and errno of each failure told since the last successful save
};
