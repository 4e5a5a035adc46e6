// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <QByteArray>

// An exclusive flock(2) on the lock file `name` in the open folder `folder`: how this program and
// other tools agree that only one of them changes a file, or runs, at a time. The kernel drops the
// lock when its holder closes the descriptor or dies, so nothing stale is left behind.
//
// The file is made (mode 0600) when missing; never through a symlink, and only a regular file of
// this user's is locked. Tries again every few milliseconds for up to `waitMs`. Returns the
// descriptor that holds the lock, or an invalid one with *error set: EWOULDBLOCK while another
// holds it, else the errno or WholeFileRefusal of the step that failed.
UniqueFd takeFileLock(int folder, const QByteArray& name, int waitMs, int* error);
