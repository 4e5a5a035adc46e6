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
    // Runs the dialog; a valid pair is saved, anything else is refused with an alert.
    void edit();

signals:
    // The user saved new thresholds (they hold even where the file could not be written).
    void saved();

private:
    Preferences& preferences_;
};
