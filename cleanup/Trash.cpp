#include "Trash.h"

#include "FileSystem.h"
#include "RunTool.h"

#include <QFile>

#include <array>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const std::array<const char*, 3> trashFolders = {"files", "info", "expunged"};

// Whether the folder at `path` (not followed if it is a symlink) has any entry.
bool hasEntries(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool any = false;
    while (const dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        any = true;
        break;
    }
    ::closedir(dir);
    return any;
}

} // namespace

bool trashHoldsAnything(const QString& trash) {
    const QByteArray base = QFile::encodeName(trash);
    for (const char* folder : trashFolders) {
        if (hasEntries(base + '/' + folder))
            return true;
    }
    return false;
}

void removeTrashContents(const QString& trash) {
    for (const char* folder : trashFolders)
        removeContents(trash + QLatin1Char('/') + QLatin1String(folder));

    const int fd = ::open(QFile::encodeName(trash).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    ::unlinkat(fd, "directorysizes", 0); // a link goes as a link; a folder of that name stays
    ::close(fd);
}

void emptyTrash(const QString& trash, const QString& gio) {
    const auto emptied = runTool(gio, {QStringLiteral("trash"), QStringLiteral("--empty")});
    if (!emptied || trashHoldsAnything(trash))
        removeTrashContents(trash);
}
