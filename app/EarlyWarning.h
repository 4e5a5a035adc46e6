// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Forecast.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

// The early warning: posted when red (or full, when the level is already red) is reached within
// 24 hours at the forecast's rate, unless free space falls now only as it does every day. At most
// one every 12 hours, unless the time left has halved since the last one.

// What the policy remembers between checks; held by whoever runs the checks.
struct EarlyWarningMemory {
    std::optional<std::int64_t> postedAt; // Unix seconds of the last early warning
    std::int64_t secondsLeftThen = 0;     // the time left it announced
};

struct EarlyWarningDecision {
    bool post = false;
    std::int64_t seconds = 0;  // time until the threshold below
    double thresholdGB = 0;    // the red threshold, or what counts as full
    EarlyWarningMemory memory; // to keep for the next check
};

// Decides for one check at `now` (Unix seconds) with free space `freeBytes`.
EarlyWarningDecision decideEarlyWarning(const Forecast& forecast, std::int64_t freeBytes, double redGB,
                                        std::int64_t now, const EarlyWarningMemory& memory);

// "⏳ Speicher bald knapp"
QString earlyWarningTitle();
// "Bei gleichbleibendem Verbrauch sind in etwa 5 Stunden weniger als 50,0 GB frei."
QString earlyWarningBody(const EarlyWarningDecision& decision);

Q_DECLARE_METATYPE(EarlyWarningDecision)
