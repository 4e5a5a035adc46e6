// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded into the real program (LD_PRELOAD): the first fsync of a temporary of the preference
// file raises the signal numbered in HALVORY_RAISE_IN_SAVE, so that it arrives in the middle of
// a save, after the new text is written and before the rename.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    static bool raised = false;
    const char* number = std::getenv("HALVORY_RAISE_IN_SAVE");
    if (!raised && number != nullptr) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096];
        const ssize_t length = readlink(link, target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            if (std::strstr(target, "/.halvory.conf.") != nullptr) {
                raised = true;
                std::raise(std::atoi(number));
            }
        }
    }
    return real(fd);
}
