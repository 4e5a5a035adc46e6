// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// "Speicher verwalten …": starts the desktop's disk-usage tool (DiskUsageTool.h). Where none is
// installed, an alert says so and names the tools looked for. A tool that is found but fails to
// start stays silent, as a settings pane that does not open does. Main thread; the alert is modal.
void manageStorage();
