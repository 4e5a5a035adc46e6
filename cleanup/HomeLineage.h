#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

// The home folder and every folder above it up to the root, known by device and inode, so that
// a folder is judged by what it really is (after symlinks, "..", repeated slashes and bind
// mounts) and not by how its path is spelled.
class HomeLineage {
public:
    // Absent when `home` is not an absolute path or the way up from it cannot be followed.
    static std::optional<HomeLineage> of(const QString& home);

    // True when the open folder `fd` is the home folder or holds it.
    bool holdsHome(int fd) const;

private:
    std::vector<std::pair<dev_t, ino_t>> folders_;
};

// Opens `folder` as a folder (O_PATH; the path is resolved as usual) and returns the descriptor,
// or -1 when it is no folder, cannot be reached, or is the home folder or one that holds it.
int openFolderNotHoldingHome(const QString& folder, const HomeLineage& lineage);
