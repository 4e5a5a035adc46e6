// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>

// The largest threshold there is: a larger one is no disk's size, and its figure would not fit
// the menu or a notification.
inline constexpr double kLargestThresholdGB = 1'000'000.0;

// Whether one threshold can stand: finite, above 0 and at most kLargestThresholdGB.
inline bool thresholdUsable(double value) {
    return std::isfinite(value) && value > 0 && value <= kLargestThresholdGB;
}

// A pair is valid when both can stand and yellow is above red; NaN fails every comparison. The
// dialog refuses other pairs, and the preference file reads them as the defaults.
inline bool thresholdsValid(double yellow, double red) {
    return thresholdUsable(yellow) && thresholdUsable(red) && yellow > red;
}
