// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Trash as desktops leave it: the names of its entries and their .trashinfo files, and the
// directorysizes cache that file managers write. The input is a list of names, one a line, up to a
// line "--", then the cache's text. Each name becomes a trashed folder (or, with "f:" before it, a
// file; with "l:", a symlink) and an info file dated 1700000000. Besides not crashing, the reader
// keeps its promises: the total is never negative, and a second look at the unchanged Trash gives
// the same total without walking any folder again.

#include "FuzzSupport.h"
#include "TrashUsage.h"

#include <QCoreApplication>

#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kWalkedBytes = 4096;

// A file of `bytes` at the path `path` as it stands in bytes; one that cannot be made (a name too
// long) is left out, as a Trash could not hold it either.
void makeFile(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    (void)!::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::close(fd);
}

void makeEntry(const QByteArray& trash, QByteArray name) {
    char kind = 'd';
    if (name.startsWith("f:") || name.startsWith("l:")) {
        kind = name[0];
        name = name.mid(2);
    }
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
        return;
    const QByteArray files = trash + "/files/" + name;
    if (kind == 'd')
        ::mkdir(files.constData(), 0700);
    else if (kind == 'l')
        (void)::symlink("../info", files.constData());
    else
        makeFile(files, "x");
    const QByteArray info = trash + "/info/" + name + ".trashinfo";
    makeFile(info, "[Trash Info]\nPath=/tmp/x\nDeletionDate=2023-11-14T22:13:20\n");
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, info.constData(), times, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf("\n--\n");
    const QByteArray names = split < 0 ? QByteArray() : input.left(split);
    const QByteArray cache = split < 0 ? input : input.mid(split + 4);

    const QString trash = scratchFolder() + QStringLiteral("/Trash");
    QDir(trash).removeRecursively();
    QDir().mkpath(trash + QStringLiteral("/files"));
    QDir().mkpath(trash + QStringLiteral("/info"));
    int made = 0;
    for (const QByteArray& name : names.split('\n'))
        if (made++ < 16)
            makeEntry(QFile::encodeName(trash), name);
    writeInput(trash + QStringLiteral("/directorysizes"), cache);

    int walks = 0;
    TrashUsage usage([&walks](int) -> std::optional<std::int64_t> {
        ++walks;
        return kWalkedBytes;
    });
    const std::int64_t first = usage.bytesIn({trash});
    FUZZ_CHECK(first >= 0);
    walks = 0;
    FUZZ_CHECK(usage.bytesIn({trash}) == first);
    FUZZ_CHECK(walks == 0);
    return 0;
}
