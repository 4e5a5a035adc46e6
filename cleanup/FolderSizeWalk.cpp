// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderSizeWalk.h"

#include "UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kOpenPerWalker = 32; // deeper folders are parked and re-opened through ".."
constexpr int kShareEvery = 256;   // entries a walker handles between two hand-overs
constexpr std::size_t kListingBuffer = 64 * 1024;

// Who an open folder is: device and inode, and the mount it belongs to where the kernel says.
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

int openFolderAt(int parent, const char* name) {
    return openAtRetrying(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The folders down to the deepest kept level, each with its parent's index (always lower than
// its own). Shared by the walkers; only the shallow folders come here, so the lock is rare.
class Folders {
public:
    struct Node {
        int parent = -1;
        int depth = 0;
        std::string name;
    };

    Folders() { nodes_.push_back(Node{}); }

    int add(int parent, int depth, const char* name) {
        std::lock_guard lock(mutex_);
        nodes_.push_back(Node{parent, depth, name});
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Only once the walkers are done.
    const std::deque<Node>& nodes() const { return nodes_; }

private:
    std::mutex mutex_;
    std::deque<Node> nodes_;
};

// A folder handed from one walker to another: its open descriptor, identity, depth and the
// index of the kept folder its bytes belong to.
struct Subtree {
    int fd = -1;
    FolderId id;
    int depth = 0;
    int node = 0;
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

    void give(Subtree subtree) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(subtree);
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
                const Subtree subtree = queue_.front();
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

    // Closes what is still queued (after a cancel).
    void drain() {
        std::lock_guard lock(mutex_);
        for (const Subtree& subtree : queue_)
            close(subtree.fd);
        queue_.clear();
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
};

// One thread's walker: depth first, iterative, at most kOpenPerWalker descriptors of its own
// plus the one it was handed. Adds the bytes it meets to the kept folder they belong to.
class Walker {
public:
    Walker(const FolderId& root, int maxDepth, Folders* folders, Sharing* sharing, const CancelToken& cancel)
        : root_(root), maxDepth_(maxDepth), folders_(folders), sharing_(sharing), cancel_(cancel),
          listing_(new char[kListingBuffer]) {}

    const std::vector<std::int64_t>& bytes() const { return bytes_; }
    std::int64_t unreadable() const { return unreadable_; }
    bool topListed() const { return topListed_; }
    bool cutShort() const { return cutShort_; }

    void work() {
        while (std::optional<Subtree> subtree = sharing_->take())
            walk(*subtree);
    }

private:
    struct Frame {
        int fd = -1;
        FolderId id;
        int depth = 0;
        int node = 0;
        std::string folders;  // subfolder names, NUL-terminated one after another
        std::size_t next = 0; // offset of the next name to visit
    };

    void walk(const Subtree& subtree) {
        depth_ = 0;
        lowestOpen_ = 1; // frames [lowestOpen_, depth_] are open, and frame 0 always
        open_ = 1;
        pending_ = 0;
        sinceShared_ = kShareEvery;
        start(0, subtree.fd, subtree.id, subtree.depth, subtree.node);
        const bool listed = scan(frames_[0]);
        if (subtree.top)
            topListed_ = listed;
        for (;;) {
            if (cancel_.cancelled()) {
                cutShort_ = true;
                break;
            }
            if (sharing_ && sinceShared_ >= kShareEvery && pending_ > 1 && sharing_->wanted()) {
                share();
                sinceShared_ = 0;
            }
            Frame& top = frames_[depth_];
            if (top.next < top.folders.size()) {
                const char* name = top.folders.data() + top.next;
                top.next += std::strlen(name) + 1;
                --pending_;
                FolderId childId;
                const int child = enter(top.fd, name, childId);
                if (child < 0)
                    continue;
                const int depth = top.depth + 1;
                const int node = nodeFor(top, depth, name);
                ++depth_;
                start(depth_, child, childId, depth, node);
                if (++open_ > kOpenPerWalker) {
                    close(frames_[lowestOpen_].fd);
                    frames_[lowestOpen_].fd = -1;
                    ++lowestOpen_;
                    --open_;
                }
                scan(frames_[depth_]);
                continue;
            }
            if (depth_ == 0)
                break;
            Frame& parent = frames_[depth_ - 1];
            if (parent.fd < 0) {
                parent.fd = reopenParent(top.fd, parent.id);
                if (parent.fd < 0) {
                    cutShort_ = true; // the tree was moved meanwhile: what is left is not reached
                    break;
                }
                --lowestOpen_;
                ++open_;
            }
            close(top.fd);
            top.fd = -1;
            --open_;
            --depth_;
        }
        for (std::size_t i = 0; i <= depth_; ++i) {
            if (frames_[i].fd >= 0)
                close(frames_[i].fd);
            frames_[i].fd = -1;
        }
    }

    // Lists the frame's folder once: adds the blocks of its entries that are not folders and
    // notes the names of its subfolders. False when listing failed.
    bool scan(Frame& frame) {
        std::int64_t bytes = 0;
        bool listed = true;
        for (;;) {
            const ssize_t n = getdents64(frame.fd, listing_.get(), kListingBuffer);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ++unreadable_;
                listed = false;
                break;
            }
            for (ssize_t at = 0; at < n; ++sinceShared_) {
                const auto* entry = reinterpret_cast<const dirent64*>(listing_.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (isDotOrDotDot(name))
                    continue;
                if (entry->d_type == DT_DIR) {
                    addFolder(frame.folders, name);
                    continue;
                }
                struct stat st {};
                if (fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(st.st_mode))
                    addFolder(frame.folders, name);
                else
                    bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
            }
            if (cancel_.cancelled())
                break;
        }
        addBytes(frame.node, bytes);
        return listed;
    }

    // Opens the subfolder `name` for walking, or -1 when it is not to be entered: another mount,
    // no longer a folder (a symlink or file took the name), gone, or unreadable (counted).
    int enter(int parent, const char* name, FolderId& id) {
        const int fd = openFolderAt(parent, name);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                ++unreadable_;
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

    // A folder down to the deepest kept level gets a place of its own; deeper ones add to the
    // kept folder above them.
    int nodeFor(const Frame& parent, int depth, const char* name) {
        return depth <= maxDepth_ ? folders_->add(parent.node, depth, name) : parent.node;
    }

    // Hands the next unvisited subfolder of the shallowest open frame that has one to the sharing.
    void share() {
        for (std::size_t i = 0; i <= depth_; ++i) {
            Frame& frame = frames_[i];
            if (frame.fd < 0 || frame.next >= frame.folders.size())
                continue;
            const char* name = frame.folders.data() + frame.next;
            frame.next += std::strlen(name) + 1;
            --pending_;
            Subtree subtree;
            subtree.fd = enter(frame.fd, name, subtree.id);
            if (subtree.fd < 0)
                return;
            subtree.depth = frame.depth + 1;
            subtree.node = nodeFor(frame, subtree.depth, name);
            sharing_->give(subtree);
            return;
        }
    }

    void addFolder(std::string& folders, const char* name) {
        folders.append(name, std::strlen(name) + 1);
        ++pending_;
    }

    void addBytes(int node, std::int64_t bytes) {
        if (bytes_.size() <= static_cast<std::size_t>(node))
            bytes_.resize(static_cast<std::size_t>(node) + 1);
        bytes_[static_cast<std::size_t>(node)] += bytes;
    }

    void start(std::size_t at, int fd, const FolderId& id, int depth, int node) {
        if (frames_.size() <= at)
            frames_.resize(at + 1);
        Frame& frame = frames_[at];
        frame.fd = fd;
        frame.id = id;
        frame.depth = depth;
        frame.node = node;
        frame.folders.clear();
        frame.next = 0;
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

    FolderId root_;
    int maxDepth_;
    Folders* folders_;
    Sharing* sharing_;
    CancelToken cancel_;
    std::unique_ptr<char[]> listing_;
    std::vector<Frame> frames_;
    std::vector<std::int64_t> bytes_; // by node
    std::size_t depth_ = 0;
    std::size_t lowestOpen_ = 1;
    int open_ = 0;
    std::size_t pending_ = 0;
    int sinceShared_ = 0;
    std::int64_t unreadable_ = 0;
    bool topListed_ = false;
    bool cutShort_ = false;
};

int defaultThreads() {
    static const int threads = std::thread::hardware_concurrency() > 1 ? 2 : 1;
    return threads;
}

// Totals from the bytes each folder holds itself, and the kept folders with their paths.
FolderSizes collect(const std::deque<Folders::Node>& nodes, const std::vector<std::int64_t>& own,
                    std::int64_t keepFrom) {
    std::vector<std::int64_t> total(nodes.size(), 0);
    for (std::size_t i = 0; i < own.size() && i < total.size(); ++i)
        total[i] = own[i];
    for (std::size_t i = nodes.size(); i-- > 1;)
        total[static_cast<std::size_t>(nodes[i].parent)] += total[i];
    FolderSizes sizes;
    std::vector<int> kept(nodes.size(), -1); // index in sizes.folders
    sizes.folders.push_back(FolderSizeEntry{std::string(), 0, total[0]});
    kept[0] = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const int parent = kept[static_cast<std::size_t>(nodes[i].parent)];
        if (parent < 0 || total[i] < keepFrom)
            continue;
        const std::string& above = sizes.folders[static_cast<std::size_t>(parent)].path;
        std::string path = above.empty() ? nodes[i].name : above + '/' + nodes[i].name;
        kept[i] = static_cast<int>(sizes.folders.size());
        sizes.folders.push_back(FolderSizeEntry{std::move(path), nodes[i].depth, total[i]});
    }
    return sizes;
}

} // namespace

std::optional<FolderSizes> folderSizesBelow(int folderFd, const FolderSizeOptions& options, const CancelToken& cancel) {
    const auto rootId = identify(folderFd);
    if (!rootId)
        return std::nullopt;
    Subtree top;
    top.fd = openFolderAt(folderFd, "."); // a listing position of its own
    top.id = *rootId;
    top.top = true;
    if (top.fd < 0)
        return std::nullopt;
    const int threads = options.threads > 0 ? options.threads : defaultThreads();
    Folders folders;
    Sharing sharing(threads);
    sharing.give(top);

    std::vector<std::unique_ptr<Walker>> walkers;
    for (int i = 0; i < threads; ++i)
        walkers.push_back(std::make_unique<Walker>(*rootId, options.maxDepth, &folders, &sharing, cancel));
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([walker = walkers[static_cast<std::size_t>(i)].get()] { walker->work(); });
    } catch (const std::system_error&) {
        sharing.setWalkers(1 + static_cast<int>(helpers.size()));
    }
    walkers[0]->work();
    for (std::thread& helper : helpers)
        helper.join();
    sharing.drain();

    bool listed = false;
    bool cutShort = cancel.cancelled();
    std::int64_t unreadable = 0;
    std::vector<std::int64_t> own(folders.nodes().size(), 0);
    for (const auto& walker : walkers) {
        listed = listed || walker->topListed();
        cutShort = cutShort || walker->cutShort();
        unreadable += walker->unreadable();
        const std::vector<std::int64_t>& bytes = walker->bytes();
        for (std::size_t i = 0; i < bytes.size() && i < own.size(); ++i)
            own[i] += bytes[i];
    }
    if (!listed || cutShort)
        return std::nullopt;
    FolderSizes sizes = collect(folders.nodes(), own, options.keepFrom);
    sizes.unreadable = unreadable;
    return sizes;
}

std::optional<FolderSizes> folderSizesBelow(const char* folder, const FolderSizeOptions& options,
                                            const CancelToken& cancel) {
    const UniqueFd fd(openAtRetrying(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY));
    return fd ? folderSizesBelow(fd.get(), options, cancel) : std::nullopt;
}
