// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>
#include <limits>

// The largest threshold there is: a larger one is no disk's size, and its figure would not fit
// the menu or a notification.
inline constexpr double kLargestThresholdGB = 1'000'000.0;
// The smallest double above 0: a threshold must be above 0.
inline constexpr double kSmallestThresholdGB = std::numeric_limits<double>::denorm_min();

// Whether one threshold can stand: finite, above 0 and at most kLargestThresholdGB.
inline bool thresholdUsable(double value) {
    return std::isfinite(value) && value >= kSmallestThresholdGB && value <= kLargestThresholdGB;
}

// A pair is valid when both can stand and yellow is above red; NaN fails every comparison. The
// dialog refuses other pairs, and the preference file reads them as the defaults.
inline bool thresholdsValid(double yellow, double red) {
    return thresholdUsable(yellow) && thresholdUsable(red) && yellow > red;
}
