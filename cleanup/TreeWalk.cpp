// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TreeWalk.h"

#include "Log.h"
#include "Mounts.h"
#include "UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kOpenPerWalker = 32; // deeper folders are parked and re-opened through ".."
constexpr int kShareEvery = 256;   // entries a walker handles between two hand-overs
constexpr std::size_t kListingBuffer = 64 * 1024;

enum class Mode { Count, Remove };

using FolderId = FolderIdentity;
using Id = std::pair<dev_t, ino_t>;

std::optional<FolderId> identify(int fd) {
    return identityOf(fd);
}

// The bounds of one walk, ready for lookups: the barriers sorted.
struct Limits {
    std::optional<uid_t> owner;
    std::vector<Id> barriers;

    bool bars(const Id& id) const { return std::binary_search(barriers.begin(), barriers.end(), id); }
    // Whether the folder `id` may be entered: the owner's, and no barrier.
    bool admits(const FolderId& id) const { return (!owner || id.uid == *owner) && !bars(id.id()); }
    bool bounded() const { return owner || !barriers.empty(); }
};

bool sameMount(const FolderId& a, const FolderId& b) {
    return a.dev == b.dev && (!a.knowsMount || !b.knowsMount || a.mount == b.mount);
}

bool sameFolder(const FolderId& a, const FolderId& b) {
    return sameMount(a, b) && a.ino == b.ino;
}

// Opens the folder `name` inside `parent`; fails on anything that is not a folder, symlinks included.
int openFolderAt(int parent, const char* name) {
    return openAtRetrying(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

// Whether a failed removal left something behind: what is gone already is no failure, and a
// folder that is not empty holds entries that were counted themselves.
bool leftBehind(int error, bool folder) {
    return error != ENOENT && !(folder && (error == ENOTEMPTY || error == EEXIST));
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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

// Where walkers share work. A walker that runs dry waits here; while one waits, the others hand
// over a subtree from as near their own top as they can. Done when every walker waits.
class Sharing {
public:
    explicit Sharing(int walkers) : walkers_(walkers) {}

    void setWalkers(int walkers) {
        std::lock_guard lock(mutex_);
        walkers_ = walkers;
    }
    bool wanted() const { return wanted_.load(std::memory_order_relaxed); }
    bool shared() const { return shared_; }

    void give(Subtree subtree) {
        {
            std::lock_guard lock(mutex_);
            shared_ = shared_ || !subtree.top;
            queue_.push_back(std::move(subtree));
            update();
        }
        wake_.notify_one();
    }

    std::optional<Subtree> take() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        update();
        for (;;) {
            if (!queue_.empty()) {
                Subtree subtree = std::move(queue_.front());
                queue_.pop_front();
                --waiting_;
                update();
                return subtree;
            }
            if (finished_ || waiting_ == walkers_) {
                finished_ = true;
                wake_.notify_all();
                return std::nullopt;
            }
            wake_.wait(lock);
        }
    }

private:
    void update() { wanted_.store(static_cast<std::size_t>(waiting_) > queue_.size(), std::memory_order_relaxed); }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Subtree> queue_;
    std::atomic<bool> wanted_{false};
    int walkers_;
    int waiting_ = 0;
    bool finished_ = false;
    bool shared_ = false;
};

// One thread's walker. Counts or removes; keeps at most kOpenPerWalker folder descriptors of its
// own plus the one it was handed.
class Walker {
public:
    Walker(Mode mode, const FolderId& root, const Limits& limits, Sharing* sharing, const CancelToken& cancel)
        : mode_(mode), root_(root), limits_(limits), sharing_(sharing), cancel_(cancel),
          listing_(new char[kListingBuffer]) {}

    std::int64_t bytes() const { return bytes_; }
    std::int64_t notRemoved() const { return notRemoved_; }
    std::int64_t skipped() const { return skipped_; }
    bool topListed() const { return topListed_; }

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

    // Walks the subtree of the open folder `subtree.fd`, which it takes over and closes. Depth
    // first, iterative; the folder itself stays. False when a parked folder could not be re-opened
    // as itself (the tree was moved meanwhile): the walk then stops there.
    bool walk(const Subtree& subtree) {
        depth_ = 0;
        lowestOpen_ = 1; // frames [lowestOpen_, depth_] are open, and frame 0 always
        open_ = 1;
        pending_ = 0;
        sinceShared_ = kShareEvery;
        start(0, subtree.fd, subtree.id);
        const bool listed = scan(subtree.fd, frames_[0].folders);
        if (subtree.top)
            topListed_ = listed;
        bool intact = true;
        for (;;) {
            if (cancel_.cancelled()) {
                intact = false;
                break;
            }
            // Only with work of its own left, and not too often: a hand-over costs the other
            // thread a wake-up, which must not be paid for a tiny piece at every step.
            if (sharing_ && sinceShared_ >= kShareEvery && pending_ > 1 && sharing_->wanted()) {
                share();
                sinceShared_ = 0;
            }
            Frame& top = frames_[depth_];
            if (top.next < top.folders.size()) {
                const char* name = top.folders.data() + top.next;
                top.current = top.next;
                top.next += std::strlen(name) + 1;
                --pending_;
                FolderId childId;
                const int child = enter(top.fd, name, childId);
                if (child < 0)
                    continue;
                ++depth_;
                start(depth_, child, childId);
                if (++open_ > kOpenPerWalker) {
                    close(frames_[lowestOpen_].fd);
                    frames_[lowestOpen_].fd = -1;
                    ++lowestOpen_;
                    --open_;
                }
                scan(child, frames_[depth_].folders);
                continue;
            }
            if (depth_ == 0)
                break;
            Frame& parent = frames_[depth_ - 1];
            if (parent.fd < 0) {
                parent.fd = reopenParent(top.fd, parent.id);
                if (parent.fd < 0) {
                    intact = false;
                    break;
                }
                --lowestOpen_;
                ++open_;
            }
            close(top.fd);
            top.fd = -1;
            --open_;
            if (mode_ == Mode::Remove)
                removeAt(parent.fd, parent.folders.data() + parent.current, AT_REMOVEDIR);
            --depth_;
        }
        for (std::size_t i = 0; i <= depth_; ++i) {
            if (frames_[i].fd >= 0)
                close(frames_[i].fd);
            frames_[i].fd = -1;
        }
        return intact;
    }

private:
    struct Frame {
        int fd = -1;
        FolderId id;
        std::string folders;     // subfolder names, NUL-terminated one after another
        std::size_t next = 0;    // offset of the next name to visit
        std::size_t current = 0; // offset of the name being visited
    };

    // Lists the open folder `fd` once: counts or removes its entries that are not folders and
    // appends the names of its subfolders to `folders`, each ending in NUL. False when listing
    // failed (what was read before the failure is still handled).
    bool scan(int fd, std::string& folders) {
        for (;;) {
            const ssize_t n = getdents64(fd, listing_.get(), kListingBuffer);
            if (n == 0)
                return true;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (ssize_t at = 0; at < n; ++sinceShared_) {
                if (cancel_.cancelled())
                    return false;
                const auto* entry = reinterpret_cast<const dirent64*>(listing_.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (isDotOrDotDot(name))
                    continue;
                if (entry->d_type == DT_DIR) {
                    addFolder(folders, name);
                    continue;
                }
                if (mode_ == Mode::Count) {
                    struct stat st {};
                    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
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
            }
        }
    }

    // Opens the subfolder `name` of `parent` for walking and returns its descriptor, or -1 when it
    // is not to be entered: another mount (left as it is), another user's or a barrier (left as it
    // is, and counted by removal), unreadable (removal only takes it when empty), or no longer a
    // folder (removal takes whatever now has the name, which is inside).
    int enter(int parent, const char* name, FolderId& id) {
        const int fd = openFolderAt(parent, name);
        if (fd < 0) {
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
        }
        const auto got = identify(fd);
        if (!got || !sameMount(*got, root_)) {
            close(fd);
            return -1;
        }
        if (!limits_.admits(*got)) {
            close(fd);
            if (mode_ == Mode::Remove)
                skip(name, true);
            return -1;
        }
        id = *got;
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

    // Hands the next unvisited subfolder of the shallowest open frame that has one to the
    // sharing: near the top, so it is likely a large piece of work.
    void share() {
        for (std::size_t i = 0; i <= depth_; ++i) {
            Frame& frame = frames_[i];
            if (frame.fd < 0 || frame.next >= frame.folders.size())
                continue;
            Subtree subtree;
            subtree.name = frame.folders.data() + frame.next;
            frame.next += subtree.name.size() + 1;
            --pending_;
            subtree.fd = enter(frame.fd, subtree.name.c_str(), subtree.id);
            if (subtree.fd < 0)
                return;
            if (mode_ == Mode::Remove)
                subtree.parentFd = fcntl(frame.fd, F_DUPFD_CLOEXEC, 0);
            sharing_->give(std::move(subtree));
            return;
        }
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

    void addFolder(std::string& folders, const char* name) {
        folders.append(name, std::strlen(name) + 1);
        ++pending_;
    }

    void start(std::size_t depth, int fd, const FolderId& id) {
        if (frames_.size() <= depth)
            frames_.resize(depth + 1);
        Frame& frame = frames_[depth];
        frame.fd = fd;
        frame.id = id;
        frame.folders.clear();
        frame.next = 0;
        frame.current = 0;
    }

    // The parent of the open folder `child`, provided it is still the folder `expected`.
    static int reopenParent(int child, const FolderId& expected) {
        const int fd = openFolderAt(child, "..");
        if (fd < 0)
            return -1;
        const auto got = identify(fd);
        if (!got || !sameFolder(*got, expected)) {
            close(fd);
            return -1;
        }
        return fd;
    }

    Mode mode_;
    FolderId root_;
    const Limits& limits_;
    Sharing* sharing_;
    CancelToken cancel_;
    std::unique_ptr<char[]> listing_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::size_t lowestOpen_ = 1;
    int open_ = 0;
    std::size_t pending_ = 0; // subfolder names in all frames not visited yet
    int sinceShared_ = 0;     // entries handled since the last hand-over
    std::int64_t bytes_ = 0;
    std::int64_t notRemoved_ = 0;
    std::int64_t skipped_ = 0;
    bool topListed_ = false;
};

// A descriptor of the same folder with a listing position of its own (a dup would share it).
int reopen(int folderFd) {
    return openFolderAt(folderFd, ".");
}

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
    top.fd = reopen(rootFd);
    top.id = rootId;
    top.top = true;
    if (top.fd < 0)
        return {};
    Sharing sharing(threads);
    sharing.give(std::move(top));

    std::vector<std::unique_ptr<Walker>> walkers;
    for (int i = 0; i < threads; ++i)
        walkers.push_back(std::make_unique<Walker>(mode, rootId, limits, &sharing, cancel));
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([walker = walkers[i].get()] { walker->work(); });
    } catch (const std::system_error&) {
        sharing.setWalkers(1 + static_cast<int>(helpers.size())); // fewer threads, same work
    }
    walkers[0]->work();
    for (std::thread& helper : helpers)
        helper.join();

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
        again.fd = reopen(rootFd);
        again.id = rootId;
        if (again.fd >= 0) {
            last.walk(again);
            result.notRemoved = last.notRemoved();
            result.skipped = last.skipped();
        }
    }
    return result;
}

// Both cores where there are two: counting is bound by the processor, and removal gains as well
// where the file system makes each unlink wait for the disk (two requests in flight, not one).
int walkerThreads() {
    static const int threads = std::thread::hardware_concurrency() > 1 ? 2 : 1;
    return threads;
}

// Opens `folder` itself (the path is resolved as usual).
UniqueFd openTop(const char* folder) {
    return UniqueFd(openAtRetrying(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY));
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
    const auto id = identify(folderFd);
    if (!id)
        return std::nullopt;
    const Limits limits = limitsFor(bounds, *id);
    if (!limits.admits(*id))
        return std::nullopt;
    const WalkResult result = walkBelow(Mode::Count, folderFd, *id, limits, walkerThreads(), cancel);
    if (!result.listed)
        return std::nullopt;
    return result.bytes;
}

RemovalCount removeEverythingBelow(int folderFd, const WalkBounds& bounds, const CancelToken& cancel) {
    const auto id = identify(folderFd);
    if (!id)
        return {};
    const Limits limits = limitsFor(bounds, *id);
    if (!limits.admits(*id)) {
        qCWarning(lcCleanup) << "left alone: the folder is not the user's to empty";
        return {1, 1, false};
    }
    const WalkResult result = walkBelow(Mode::Remove, folderFd, *id, limits, walkerThreads(), cancel);
    return {result.notRemoved, result.skipped, result.listed};
}

std::optional<std::int64_t> allocatedBytesBelow(int folderFd, const CancelToken& cancel) {
    return allocatedBytesBelow(folderFd, WalkBounds{}, cancel);
}

std::int64_t removeEverythingBelow(int folderFd, const CancelToken& cancel) {
    return removeEverythingBelow(folderFd, WalkBounds{}, cancel).notRemoved;
}

std::optional<std::int64_t> allocatedBytesBelow(const char* folder, const CancelToken& cancel) {
    const UniqueFd fd = openTop(folder);
    return fd ? allocatedBytesBelow(fd.get(), cancel) : std::nullopt;
}

std::int64_t removeEverythingBelow(const char* folder, const CancelToken& cancel) {
    const UniqueFd fd = openTop(folder);
    return fd ? removeEverythingBelow(fd.get(), cancel) : 0;
}
