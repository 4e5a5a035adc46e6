// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TreeWalk.h"

#include "Log.h"
#include "Mounts.h"
#include "UniqueFd.h"
#include "WalkCore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using walkcore::Frame;
using walkcore::Listed;

enum class Mode { Count, Remove };

using FolderId = FolderIdentity;
using Id = std::pair<dev_t, ino_t>;

// The bounds of one walk, ready for lookups: the barriers sorted.
struct Limits {
    std::optional<uid_t> owner;
    std::vector<Id> barriers;

    bool bars(const Id& id) const { return std::binary_search(barriers.begin(), barriers.end(), id); }
    // Whether the folder `id` may be entered: the owner's, and no barrier.
    bool admits(const FolderId& id) const { return (!owner || id.uid == *owner) && !bars(id.id()); }
    bool bounded() const { return owner || !barriers.empty(); }
};

// Whether a failed removal left something behind: what is gone already is no failure, and a
// folder that is not empty holds entries that were counted themselves.
bool leftBehind(int error, bool folder) {
    return error != ENOENT && !(folder && (error == ENOTEMPTY || error == EEXIST));
}

// A folder handed from one walker to another: its open descriptor and identity, and for removal
// a descriptor of its parent and its name there, so that the taker can remove it when emptied.
struct Subtree {
    int fd = -1;
    FolderId id;
    int parentFd = -1;
    std::string name;
    bool top = false;
};

using Sharing = walkcore::Sharing<Subtree>;

// One thread's walker. Counts or removes; keeps at most kOpenPerWalker folder descriptors of its
// own plus the one it was handed.
class Walker : public walkcore::WalkerCore<Walker, Frame, Subtree> {
public:
    Walker(Mode mode, const FolderId& root, const Limits& limits, Sharing* sharing, const CancelToken& cancel)
        : WalkerCore(root, sharing, cancel), mode_(mode), limits_(limits) {}

    std::int64_t bytes() const { return bytes_; }
    std::int64_t notRemoved() const { return notRemoved_; }
    std::int64_t skipped() const { return skipped_; }

    // Takes subtrees from the sharing until there are none left anywhere.
    void work() {
        while (std::optional<Subtree> subtree = sharing_->take()) {
            const bool intact = walk(*subtree);
            if (subtree->parentFd >= 0) {
                if (intact)
                    removeAt(subtree->parentFd, subtree->name.c_str(), AT_REMOVEDIR);
                close(subtree->parentFd);
            }
        }
    }

private:
    friend WalkerCore;

    void begin(Frame&, const Subtree&) {}
    void entered(const Frame&, Frame&, const char*) {}

    // Removal takes the folder just walked once it is empty.
    void left(Frame& parent) {
        if (mode_ == Mode::Remove)
            removeAt(parent.fd, parent.folders.data() + parent.current, AT_REMOVEDIR);
    }

    void handOver(const Frame& from, const char* name, int fd, const FolderId& id) {
        Subtree subtree;
        subtree.fd = fd;
        subtree.id = id;
        subtree.name = name;
        if (mode_ == Mode::Remove)
            subtree.parentFd = fcntl(from.fd, F_DUPFD_CLOEXEC, 0);
        sharing_->give(std::move(subtree));
    }

    // Lists the frame's folder once: counts or removes its entries that are not folders and
    // notes the names of its subfolders. False when listing failed (what was read before the
    // failure is still handled) or the walk was cancelled.
    bool scan(Frame& frame) {
        const int fd = frame.fd;
        std::string& folders = frame.folders;
        // Inlined into the listing loop: no call per entry.
        const auto entry = [&](const dirent64& found) __attribute__((always_inline)) {
            if (cancel_.cancelled())
                return false;
            const char* name = found.d_name;
            if (walkcore::isDotOrDotDot(name))
                return true;
            if (found.d_type == DT_DIR) {
                addFolder(folders, name);
                return true;
            }
            if (mode_ == Mode::Count) {
                struct stat st {};
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return true;
                if (S_ISDIR(st.st_mode))
                    addFolder(folders, name);
                else if (!limits_.owner || st.st_uid == *limits_.owner)
                    bytes_ += static_cast<std::int64_t>(st.st_blocks) * 512;
            } else if (limits_.owner) {
                // In a folder of the user's, the user may unlink anyone's file: ask first.
                struct stat st {};
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT)
                        failedToRemove(name, errno, false);
                } else if (S_ISDIR(st.st_mode)) {
                    addFolder(folders, name);
                } else if (st.st_uid != *limits_.owner) {
                    skip(name, false);
                } else if (unlinkat(fd, name, 0) != 0) {
                    if (errno == EISDIR)
                        addFolder(folders, name);
                    else
                        failedToRemove(name, errno, false);
                }
            } else if (unlinkat(fd, name, 0) != 0) {
                if (errno == EISDIR)
                    addFolder(folders, name); // the type was unknown, or a folder took the name meanwhile
                else
                    failedToRemove(name, errno, false);
            }
            return true;
        };
        return list(fd, entry, [] { return true; }) == Listed::Whole;
    }

    // Opens the subfolder `name` of `parent` for walking and returns its descriptor, or -1 when it
    // is not to be entered: another mount (left as it is), another user's or a barrier (left as it
    // is, and counted by removal), unreadable (removal only takes it when empty), or no longer a
    // folder (removal takes whatever now has the name, which is inside).
    int enter(int parent, const char* name, FolderId& id) {
        int fd = -1;
        switch (walkcore::openSubfolder(parent, name, root_, fd, id)) {
        case walkcore::Subfolder::Open:
            break;
        case walkcore::Subfolder::Unopenable:
            if (mode_ == Mode::Remove) {
                const int error = errno;
                if (error == ENOTDIR || error == ELOOP)
                    removeOwnedAt(parent, name, 0);
                else if (error != EMFILE && error != ENFILE)
                    removeOwnedAt(parent, name, AT_REMOVEDIR, true); // empty, or it stays with all in it
                else
                    failedToRemove(name, error, true);
            }
            return -1;
        case walkcore::Subfolder::Elsewhere:
            return -1;
        }
        if (!limits_.admits(id)) {
            close(fd);
            if (mode_ == Mode::Remove)
                skip(name, true);
            return -1;
        }
        return fd;
    }

    // removeAt() for an entry that could not be opened as a folder: only when it is the owner's
    // and no barrier (an empty protected folder is no less protected).
    void removeOwnedAt(int parent, const char* name, int flags, bool countFull = false) {
        if (limits_.bounded()) {
            struct stat st {};
            if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    failedToRemove(name, errno, (flags & AT_REMOVEDIR) != 0);
                return;
            }
            if ((limits_.owner && st.st_uid != *limits_.owner) || limits_.bars({st.st_dev, st.st_ino})) {
                skip(name, S_ISDIR(st.st_mode));
                return;
            }
        }
        removeAt(parent, name, flags, countFull);
    }

    // An entry left alone as another user's or a barrier: it stays, and is counted and logged.
    void skip(const char* name, bool folder) {
        ++skipped_;
        ++notRemoved_;
        qCWarning(lcCleanup).nospace() << "left alone, not the user's to remove: " << (folder ? "folder " : "") << name;
    }

    // unlinkat() that counts and logs what it could not remove. A folder that is not empty counts
    // only when `countFull` (its contents were never reached, so nothing in it was counted).
    void removeAt(int parent, const char* name, int flags, bool countFull = false) {
        if (unlinkat(parent, name, flags) == 0)
            return;
        const int error = errno;
        const bool folder = (flags & AT_REMOVEDIR) != 0;
        if (leftBehind(error, folder) || (countFull && error != ENOENT))
            failedToRemove(name, error, folder);
    }

    void failedToRemove(const char* name, int error, bool folder) {
        ++notRemoved_;
        qCWarning(lcCleanup).nospace() << "could not remove " << (folder ? "folder " : "") << name << ": "
                                       << std::strerror(error);
    }

    Mode mode_;
    const Limits& limits_;
    std::int64_t bytes_ = 0;
    std::int64_t notRemoved_ = 0;
    std::int64_t skipped_ = 0;
};

// Walks everything below the open folder `rootFd` (which stays open) on `threads` threads.
// Removal ends with a pass on one thread over what is left: a folder handed to another thread
// may still have been in use when its parent's turn to go came. Returns the bytes counted;
// `listed` tells whether the folder itself could be listed, `notRemoved` how many entries stayed.
struct WalkResult {
    std::int64_t bytes = 0;
    std::int64_t notRemoved = 0;
    std::int64_t skipped = 0;
    bool listed = false;
};

WalkResult walkBelow(Mode mode, int rootFd, const FolderId& rootId, const Limits& limits, int threads,
                     const CancelToken& cancel) {
    Subtree top;
    top.fd = walkcore::reopen(rootFd);
    top.id = rootId;
    top.top = true;
    if (top.fd < 0)
        return {};
    Sharing sharing(threads);
    sharing.give(std::move(top));

    std::vector<std::unique_ptr<Walker>> walkers;
    for (int i = 0; i < threads; ++i)
        walkers.push_back(std::make_unique<Walker>(mode, rootId, limits, &sharing, cancel));
    walkcore::runWalkers(walkers, sharing);

    WalkResult result;
    for (const auto& walker : walkers) {
        result.bytes += walker->bytes();
        result.notRemoved += walker->notRemoved();
        result.skipped += walker->skipped();
        result.listed = result.listed || walker->topListed();
    }
    // The last pass meets every entry that is still there, so its count is the whole count.
    if (mode == Mode::Remove && result.listed && sharing.shared() && !cancel.cancelled()) {
        Walker last(mode, rootId, limits, nullptr, cancel);
        Subtree again;
        again.fd = walkcore::reopen(rootFd);
        again.id = rootId;
        if (again.fd >= 0) {
            last.walk(again);
            result.notRemoved = last.notRemoved();
            result.skipped = last.skipped();
        }
    }
    return result;
}

// `bounds` ready for a walk below the folder `root`. Where the kernel gives no mount ids, a bind
// mount on the same device looks like any folder: the roots of the mounts on that device, as the
// mount table lists them, become barriers too.
Limits limitsFor(const WalkBounds& bounds, const FolderId& root) {
    Limits limits;
    limits.owner = bounds.owner;
    limits.barriers = bounds.barriers;
    if (!root.knowsMount) {
        for (const Id& mountRoot : MountTable::read().mountRootsOn(root.dev)) {
            if (mountRoot != root.id())
                limits.barriers.push_back(mountRoot);
        }
    }
    std::sort(limits.barriers.begin(), limits.barriers.end());
    return limits;
}

} // namespace

std::optional<std::int64_t> allocatedBytesBelow(int folderFd, const WalkBounds& bounds, const CancelToken& cancel) {
    const auto id = identityOf(folderFd);
    if (!id)
        return std::nullopt;
    const Limits limits = limitsFor(bounds, *id);
    if (!limits.admits(*id))
        return std::nullopt;
    const WalkResult result = walkBelow(Mode::Count, folderFd, *id, limits, walkcore::walkerThreads(), cancel);
    if (!result.listed)
        return std::nullopt;
    return result.bytes;
}

RemovalCount removeEverythingBelow(int folderFd, const WalkBounds& bounds, const CancelToken& cancel) {
    const auto id = identityOf(folderFd);
    if (!id)
        return {};
    const Limits limits = limitsFor(bounds, *id);
    if (!limits.admits(*id)) {
        qCWarning(lcCleanup) << "left alone: the folder is not the user's to empty";
        return {1, 1, false};
    }
    const WalkResult result = walkBelow(Mode::Remove, folderFd, *id, limits, walkcore::walkerThreads(), cancel);
    return {result.notRemoved, result.skipped, result.listed};
}

std::optional<std::int64_t> allocatedBytesBelow(int folderFd, const CancelToken& cancel) {
    return allocatedBytesBelow(folderFd, WalkBounds{}, cancel);
}

std::int64_t removeEverythingBelow(int folderFd, const CancelToken& cancel) {
    return removeEverythingBelow(folderFd, WalkBounds{}, cancel).notRemoved;
}

std::optional<std::int64_t> allocatedBytesBelow(const char* folder, const CancelToken& cancel) {
    const UniqueFd fd = walkcore::openTop(folder);
    return fd ? allocatedBytesBelow(fd.get(), cancel) : std::nullopt;
}

std::int64_t removeEverythingBelow(const char* folder, const CancelToken& cancel) {
    const UniqueFd fd = walkcore::openTop(folder);
    return fd ? removeEverythingBelow(fd.get(), cancel) : 0;
}
