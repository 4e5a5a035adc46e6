// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Thresholds.h"

#include <QString>

// The text a threshold field opens with: "%g" without a locale (point as separator, six
// significant digits). Typed values are read with readDecimalNumber (DecimalNumber.h), as the
// preference file's are, and held to thresholdsValid (Thresholds.h).
QString formatThreshold(double value);
