// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileLock.h"

#include "WholeFile.h"

#include <cerrno>
#include <ctime>

#include <sys/file.h>
#include <sys/stat.h>

// Opens or makes the lock file relative to an open folder, checks what was really opened, then
// polls flock() until it holds the lock, fails or has used up the wait.
UniqueFd takeFileLock(int folder, const QByteArray& name, int waitMs, int* error) {
    // Never blocking on a FIFO put in its place.
    UniqueFd file(
        openAtRetrying(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!file) {
        *error = errno;
        return {};
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        *error = errno;
        return {};
    }
    // Judged on the open descriptor, so renaming or swapping the file afterwards cannot change the
    // answer.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = S_ISREG(info.st_mode) ? kRefusedFileOfAnotherUser : kRefusedNotARegularFile;
        return {};
    }
    constexpr int kPauseMs = 10;
    for (int waited = 0;; waited += kPauseMs) {
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            return file;
        if (errno == EINTR)
            continue;
        // A wait of 0 means a single try; 25 gives tries at 0, 10, 20 and 30.
        if (errno != EWOULDBLOCK || waited >= waitMs) {
            *error = errno;
            return {};
        }
        const timespec pause{0, kPauseMs * 1'000'000L};
        ::nanosleep(&pause, nullptr);
    }
}
