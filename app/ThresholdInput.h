#pragma once

#include <QString>

#include <optional>

// Reads a threshold as typed: "," counts as ".", horizontal white space at both ends is ignored,
// and the rest must be one whole number as strtod reads it in the POSIX locale (sign, exponent,
// "inf" and "nan" included), whatever the user's locale. Absent when it is no number.
std::optional<double> parseThreshold(const QString& text);

// A pair is valid when both are finite and above 0 and yellow is above red; NaN fails every
// comparison. The preference file holds to the same rule when it is read.
bool thresholdsValid(double yellow, double red);

// The text a threshold field opens with: "%g" without a locale (point as separator, six
// significant digits).
QString formatThreshold(double value);
