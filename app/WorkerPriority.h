// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Puts the calling thread (and the threads it starts later, which inherit it) at the back of the
// queue: idle I/O priority and the scheduler's idle class, so that background measuring waits for
// whatever else the machine does. Best effort: a refusal leaves the priority as it was. Linux only.
void lowerThisThreadsPriority();
