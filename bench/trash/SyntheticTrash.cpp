// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SyntheticTrash.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <random>

#include <sys/stat.h>

namespace {

// Opening with WriteOnly truncates, so a file already at the path is replaced; empty bytes leave
// an empty file and still count as success.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

bool makeTrash(const QString& trash, int entries) {
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    // The fixed seed makes repeated runs with one build and the same entry count draw the same
    // file sizes.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> size(0, 64 * 1024);
    QByteArray cache;
    for (int i = 0; i < entries; ++i) {
        const QString name = QStringLiteral("entry %1").arg(i);
        const QString path = trash + QStringLiteral("/files/") + name;
        const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        if (!writeBytes(info, "[Trash Info]\nPath=/home/someone/" + QUrl::toPercentEncoding(name) +
                                  "\nDeletionDate=2026-12-01T10:00:00\n"))
            return false;
        // Entries 0, 10, 20 and so on become folders, so 25 entries give 3 folders and 22 files.
        if (i % 10 != 0) {
            if (!writeBytes(path, QByteArray(size(random), 'f')))
                return false;
            continue;
        }
        if (!QDir().mkpath(path))
            return false;
        qint64 folderBytes = 0;
        for (int j = 0; j < 20; ++j) {
            const QString inner = path + QStringLiteral("/part %1").arg(j);
            if (!writeBytes(inner, QByteArray(size(random), 'd')))
                return false;
            // The sum takes allocated blocks, which st_blocks counts in units of 512 bytes, not
            // the lengths drawn above.
            struct stat st {};
            ::lstat(QFile::encodeName(inner).constData(), &st);
            folderBytes += st.st_blocks * 512;
        }
        // Of the folders, 0, 20, 40 get a cache line while 10, 30, 50 stay unlisted, so a reader
        // meets both cases.
        if (i % 20 == 0) {
            // A directorysizes line carries the modification time of the .trashinfo file, not the
            // folder's, so that file must be written before this point. Percent-encoding turns
            // "entry 20" into "entry%2020", keeping the space-separated fields intact.
            struct stat st {};
            ::stat(QFile::encodeName(info).constData(), &st);
            cache += QByteArray::number(folderBytes) + ' ' +
                     QByteArray::number(static_cast<qint64>(st.st_mtim.tv_sec)) + ' ' + QUrl::toPercentEncoding(name) +
                     '\n';
        }
    }
    return writeBytes(trash + QStringLiteral("/directorysizes"), cache);
}
