// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class ThresholdEditor;
class TrayView;

// The demonstrations the preference `demo` asks for, a second after launch, for screenshots and
// end-to-end tests: "menu" prints where the tray icon sits ("STATUS <left> <right>") and opens the
// menu there, "thresholds" opens the threshold dialog. Any other value, or none, does nothing.
void startDemo(const QString& demo, TrayView& tray, ThresholdEditor& thresholds);
