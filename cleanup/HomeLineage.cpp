#include "HomeLineage.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMostLevels = 4096; // deeper than any path the kernel resolves

int openPathAt(int parent, const char* name) {
    int fd;
    do
        fd = openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<std::pair<dev_t, ino_t>> identity(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

} // namespace

std::optional<HomeLineage> HomeLineage::of(const QString& home) {
    if (!home.startsWith(QLatin1Char('/')))
        return std::nullopt;
    int fd = openPathAt(AT_FDCWD, QFile::encodeName(home).constData());
    if (fd < 0)
        return std::nullopt;
    HomeLineage lineage;
    // Up through ".." of each real folder until ".." is the folder itself: the root.
    for (int level = 0; level < kMostLevels; ++level) {
        const auto id = identity(fd);
        if (!id)
            break;
        if (!lineage.folders_.empty() && lineage.folders_.back() == *id) {
            close(fd);
            return lineage;
        }
        lineage.folders_.push_back(*id);
        const int parent = openPathAt(fd, "..");
        close(fd);
        fd = parent;
        if (fd < 0)
            return std::nullopt;
    }
    close(fd);
    return std::nullopt;
}

bool HomeLineage::holdsHome(int fd) const {
    // Device and inode only: a bind mount of the home or of a folder above it is the same tree.
    const auto id = identity(fd);
    return !id || std::find(folders_.begin(), folders_.end(), *id) != folders_.end();
}

int openFolderNotHoldingHome(const QString& folder, const HomeLineage& lineage) {
    if (folder.isEmpty())
        return -1;
    const int fd = openPathAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (fd < 0)
        return -1;
    if (lineage.holdsHome(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}
