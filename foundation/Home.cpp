// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Home.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

QString homeFromPasswordDatabase() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, so the size is only a first guess that the
    // loop below can enlarge.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    // ERANGE means the entry did not fit. From 16384 bytes, six doublings reach 1 MiB, the last
    // size tried from there; ERANGE even then ends in the empty result below.
    while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20))
        buffer.resize(buffer.size() * 2);
    // A user without an entry gives rc 0 and a null `found`, so both are checked.
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    // pw_dir points into `buffer`, so it is decoded to a QString before the buffer goes.
    return QFile::decodeName(found->pw_dir);
}

// $`variable` when it holds an absolute path, else `fallback` in the home folder.
QString xdgFolder(const char* variable, QLatin1StringView fallback) {
    const QByteArray value = qgetenv(variable);
    if (value.startsWith('/'))
        return QFile::decodeName(value);
    const QString& home = homeFolder();
    if (home.isEmpty())
        return {};
    // A home of "/" gives "/.config", not "//.config".
    return home.endsWith(QLatin1Char('/')) ? home + fallback : home + QLatin1Char('/') + fallback;
}

} // namespace

const QString& homeFolder() {
    static const QString path = [] {
        const QByteArray variable = qgetenv("HOME");
        if (variable.startsWith('/'))
            return QFile::decodeName(variable);
        return homeFromPasswordDatabase();
    }();
    return path;
}

QString configHome() {
    return xdgFolder("XDG_CONFIG_HOME", QLatin1StringView(".config"));
}

QString stateHome() {
    return xdgFolder("XDG_STATE_HOME", QLatin1StringView(".local/state"));
}
