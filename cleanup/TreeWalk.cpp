#include "TreeWalk.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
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

constexpr int kOpenPerWalker = 32;           // deeper folders are parked and re-opened through ".."
constexpr std::size_t kSubtreesWanted = 32;  // the tree is split until this many subtrees can be shared
constexpr std::size_t kMaxSplitFolders = 64; // folders opened while splitting, kept open until the end
constexpr std::size_t kListingBuffer = 64 * 1024;

enum class Mode { Count, Remove };

// Who an open folder is: device and inode, and the mount it belongs to where the kernel says.
// The mount id tells a bind mount of the same file system apart, which the device cannot.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t mount = 0;
    bool knowsMount = false;
};

std::optional<FolderId> identify(int fd) {
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_INO)) {
        FolderId id;
        id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id.ino = sx.stx_ino;
        id.knowsMount = (sx.stx_mask & STATX_MNT_ID) != 0;
        id.mount = sx.stx_mnt_id;
        return id;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    FolderId id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

bool sameMount(const FolderId& a, const FolderId& b) {
    return a.dev == b.dev && (!a.knowsMount || !b.knowsMount || a.mount == b.mount);
}

bool sameFolder(const FolderId& a, const FolderId& b) {
    return sameMount(a, b) && a.ino == b.ino;
}

// Opens the folder `name` inside `parent`; fails on anything that is not a folder, symlinks included.
int openFolderAt(int parent, const char* name) {
    int fd;
    do
        fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void appendName(std::string& names, const char* name) {
    names.append(name, std::strlen(name) + 1);
}

// One thread's walker. Counts or removes; keeps at most kOpenPerWalker folder descriptors of its
// own plus the one it was handed.
class Walker {
public:
    Walker(Mode mode, const FolderId& root) : mode_(mode), root_(root), listing_(new char[kListingBuffer]) {}

    std::int64_t bytes() const { return bytes_; }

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
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(listing_.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (isDotOrDotDot(name))
                    continue;
                if (entry->d_type == DT_DIR) {
                    appendName(folders, name);
                    continue;
                }
                if (mode_ == Mode::Count) {
                    struct stat st {};
                    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    if (S_ISDIR(st.st_mode))
                        appendName(folders, name);
                    else
                        bytes_ += static_cast<std::int64_t>(st.st_blocks) * 512;
                } else if (unlinkat(fd, name, 0) != 0 && errno == EISDIR) {
                    appendName(folders, name); // the type was unknown, or a folder took the name meanwhile
                }
            }
        }
    }

    // Opens the subfolder `name` of `parent` for walking and returns its descriptor, or -1 when it
    // is not to be entered: another mount (left as it is), unreadable (removal only takes it when
    // empty), or no longer a folder (removal takes whatever now has the name, which is inside).
    int enter(int parent, const char* name, FolderId& id) {
        const int fd = openFolderAt(parent, name);
        if (fd < 0) {
            if (mode_ == Mode::Remove) {
                if (errno == ENOTDIR || errno == ELOOP)
                    unlinkat(parent, name, 0);
                else if (errno != EMFILE && errno != ENFILE)
                    unlinkat(parent, name, AT_REMOVEDIR);
            }
            return -1;
        }
        const auto got = identify(fd);
        if (!got || !sameMount(*got, root_)) {
            close(fd);
            return -1;
        }
        id = *got;
        return fd;
    }

    // Walks the subtree of the open folder `fd`, which it takes over and closes. Depth first,
    // iterative; the folder itself stays. False when a parked folder could not be re-opened as
    // itself (the tree was moved meanwhile): the walk then stops there.
    bool walk(int fd, const FolderId& id) {
        std::size_t depth = 0;
        std::size_t lowestOpen = 1; // frames [lowestOpen, depth] are open, and frame 0 always
        int open = 1;
        start(0, fd, id);
        scan(fd, frames_[0].folders);
        bool intact = true;
        for (;;) {
            Frame& top = frames_[depth];
            if (top.next < top.folders.size()) {
                const char* name = top.folders.data() + top.next;
                top.current = top.next;
                top.next += std::strlen(name) + 1;
                FolderId childId;
                const int child = enter(top.fd, name, childId);
                if (child < 0)
                    continue;
                ++depth;
                start(depth, child, childId);
                if (++open > kOpenPerWalker) {
                    close(frames_[lowestOpen].fd);
                    frames_[lowestOpen].fd = -1;
                    ++lowestOpen;
                    --open;
                }
                scan(child, frames_[depth].folders);
                continue;
            }
            if (depth == 0)
                break;
            Frame& parent = frames_[depth - 1];
            if (parent.fd < 0) {
                parent.fd = reopenParent(top.fd, parent.id);
                if (parent.fd < 0) {
                    intact = false;
                    break;
                }
                --lowestOpen;
                ++open;
            }
            close(top.fd);
            top.fd = -1;
            --open;
            if (mode_ == Mode::Remove)
                unlinkat(parent.fd, parent.folders.data() + parent.current, AT_REMOVEDIR);
            --depth;
        }
        for (std::size_t i = 0; i <= depth; ++i) {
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
    std::unique_ptr<char[]> listing_;
    std::vector<Frame> frames_;
    std::int64_t bytes_ = 0;
};

// Walks everything below the open folder `rootFd` (taken over and closed). The top of the tree is
// split breadth first into subtrees, which two threads then share; removal finally takes the
// emptied folders of the split, deepest first. Returns the bytes counted.
std::int64_t walkBelow(Mode mode, int rootFd, const FolderId& rootId, bool& listed) {
    struct SplitFolder {
        int fd;
        std::size_t parent;
        std::string name;
    };
    struct Subtree {
        std::size_t parent;
        std::string name;
    };
    std::vector<SplitFolder> split{{rootFd, 0, {}}};
    std::deque<Subtree> subtrees;
    Walker first(mode, rootId);

    std::string names;
    listed = first.scan(rootFd, names);
    const auto addSubtrees = [&](std::size_t parent) {
        for (std::size_t at = 0; at < names.size();) {
            const char* name = names.data() + at;
            const std::size_t length = std::strlen(name);
            subtrees.push_back({parent, std::string(name, length)});
            at += length + 1;
        }
    };
    if (listed) {
        addSubtrees(0);
        while (subtrees.size() < kSubtreesWanted && split.size() < kMaxSplitFolders && !subtrees.empty()) {
            Subtree subtree = std::move(subtrees.front());
            subtrees.pop_front();
            FolderId id;
            const int fd = first.enter(split[subtree.parent].fd, subtree.name.c_str(), id);
            if (fd < 0)
                continue;
            split.push_back({fd, subtree.parent, std::move(subtree.name)});
            names.clear();
            first.scan(fd, names);
            addSubtrees(split.size() - 1);
        }
    }

    std::atomic<std::size_t> nextSubtree{0};
    const auto work = [&](Walker& walker) {
        for (std::size_t i; (i = nextSubtree.fetch_add(1, std::memory_order_relaxed)) < subtrees.size();) {
            const Subtree& subtree = subtrees[i];
            const int parentFd = split[subtree.parent].fd;
            FolderId id;
            const int fd = walker.enter(parentFd, subtree.name.c_str(), id);
            if (fd < 0)
                continue;
            if (walker.walk(fd, id) && mode == Mode::Remove)
                unlinkat(parentFd, subtree.name.c_str(), AT_REMOVEDIR);
        }
    };
    Walker second(mode, rootId);
    std::thread helper;
    if (subtrees.size() > 1 && std::thread::hardware_concurrency() > 1) {
        try {
            helper = std::thread(work, std::ref(second));
        } catch (const std::system_error&) {
            // no second thread: this one does it all
        }
    }
    work(first);
    if (helper.joinable())
        helper.join();

    if (mode == Mode::Remove) {
        for (std::size_t i = split.size() - 1; i > 0; --i)
            unlinkat(split[split[i].parent].fd, split[i].name.c_str(), AT_REMOVEDIR);
    }
    for (const SplitFolder& folder : split)
        close(folder.fd);
    return first.bytes() + second.bytes();
}

// Opens `folder` itself (the path is resolved as usual) and tells who it is.
int openTop(const char* folder, FolderId& id) {
    int fd;
    do
        fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    const auto got = identify(fd);
    if (!got) {
        close(fd);
        return -1;
    }
    id = *got;
    return fd;
}

} // namespace

std::optional<std::int64_t> allocatedBytesBelow(const char* folder) {
    FolderId id;
    const int fd = openTop(folder, id);
    if (fd < 0)
        return std::nullopt;
    bool listed = false;
    const std::int64_t bytes = walkBelow(Mode::Count, fd, id, listed);
    if (!listed)
        return std::nullopt;
    return bytes;
}

void removeEverythingBelow(const char* folder) {
    FolderId id;
    const int fd = openTop(folder, id);
    if (fd < 0)
        return;
    bool listed = false;
    walkBelow(Mode::Remove, fd, id, listed);
}
