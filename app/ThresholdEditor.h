// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class Preferences;

// The dialog that changes both thresholds. Main thread only.
class ThresholdEditor : public QObject {
    Q_OBJECT
public:
    explicit ThresholdEditor(Preferences& preferences, QObject* parent = nullptr);

public slots:
    // Runs the dialog; a valid pair is saved, anything else is refused with an alert. Whoever
    // follows the thresholds hears of new ones through Preferences::changed; a failed save is
    // told through Preferences::saveFailed.
    void edit();

private:
    Preferences& preferences_;
};
