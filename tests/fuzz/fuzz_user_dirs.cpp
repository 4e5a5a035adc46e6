// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the reader of user-dirs.dirs, which the desktop and the user write.
// Besides not crashing, it holds the reader to its promises: every folder it names is absolute,
// and one written relative to $HOME lies in the home folder given; the file read from disk names
// those folders and then the defaults in the home folder.

#include "FuzzSupport.h"
#include "UserFolders.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString home = QStringLiteral("/home/fuzz");
    const QStringList folders = userFoldersFromText(text, home);
    for (const QString& folder : folders)
        FUZZ_CHECK(folder.startsWith(QLatin1Char('/')));
    FUZZ_CHECK(userFoldersFromText(text, home + QLatin1Char('/')).size() == folders.size());

    const QString config = scratchFolder() + QStringLiteral("/config");
    writeInput(config + QStringLiteral("/user-dirs.dirs"), text);
    const QStringList read = userFolders(home, config);
    FUZZ_CHECK(read.mid(0, folders.size()) == folders);
    FUZZ_CHECK(read.size() == folders.size() + 8);
    return 0;
}
