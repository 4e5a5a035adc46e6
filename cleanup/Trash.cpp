#include "Trash.h"

#include "RunTool.h"
#include "TreeWalk.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const std::array<const char*, 3> trashFolders = {"files", "info", "expunged"};

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int openRetrying(const char* path, int flags) {
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The Trash folder itself; its path is resolved as usual, like every task's folder.
Fd openTrash(const QString& trash) {
    return Fd(openRetrying(QFile::encodeName(trash).constData(), O_RDONLY | O_DIRECTORY));
}

// One of the Trash's own folders, only when it is a real folder and not a link to elsewhere.
Fd openInside(const Fd& trash, const char* name) {
    if (trash.get() < 0)
        return Fd(-1);
    int fd;
    do
        fd = ::openat(trash.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

// Whether the open folder `fd` has any entry; takes the descriptor.
bool hasEntries(Fd fd) {
    if (fd.get() < 0)
        return false;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return false;
    fd.release();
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
    const Fd folder = openTrash(trash);
    for (const char* name : trashFolders) {
        if (hasEntries(openInside(folder, name)))
            return true;
    }
    return false;
}

void removeTrashContents(const QString& trash) {
    const Fd folder = openTrash(trash);
    if (folder.get() < 0)
        return;
    for (const char* name : trashFolders) {
        const Fd inside = openInside(folder, name);
        if (inside.get() < 0)
            continue;
        // The folder already opened, not its path again, so that a link swapped in after the
        // check cannot lead the removal out of the Trash.
        removeEverythingBelow(inside.get());
    }
    ::unlinkat(folder.get(), "directorysizes", 0); // a link goes as a link; a folder of that name stays
}

void emptyTrash(const QString& trash, const QString& gio, std::chrono::milliseconds limit) {
    const auto emptied = runTool(gio, {QStringLiteral("trash"), QStringLiteral("--empty")}, limit);
    if (!emptied || trashHoldsAnything(trash))
        removeTrashContents(trash);
}
