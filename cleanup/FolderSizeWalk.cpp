// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderSizeWalk.h"

#include "Mounts.h"
#include "UniqueFd.h"
#include "WalkCore.h"

#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using walkcore::Listed;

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
    FolderIdentity id;
    int depth = 0;
    int node = 0;
    bool top = false;
};

using Sharing = walkcore::Sharing<Subtree>;

struct Frame : walkcore::Frame {
    int depth = 0;
    int node = 0;
};

// One thread's walker: depth first, iterative, at most kOpenPerWalker descriptors of its own
// plus the one it was handed. Adds the bytes it meets to the kept folder they belong to.
class Walker : public walkcore::WalkerCore<Walker, Frame, Subtree> {
public:
    Walker(const FolderIdentity& root, int maxDepth, Folders* folders, Sharing* sharing, const CancelToken& cancel)
        : WalkerCore(root, sharing, cancel), maxDepth_(maxDepth), folders_(folders) {}

    const std::vector<std::int64_t>& bytes() const { return bytes_; }
    std::int64_t unreadable() const { return unreadable_; }
    bool cutShort() const { return cutShort_; }

    void work() {
        while (std::optional<Subtree> subtree = sharing_->take()) {
            if (!walk(*subtree))
                cutShort_ = true; // cancelled, or the tree was moved meanwhile: what is left is not reached
        }
    }

private:
    friend WalkerCore;

    void begin(Frame& frame, const Subtree& subtree) {
        frame.depth = subtree.depth;
        frame.node = subtree.node;
    }

    void entered(const Frame& parent, Frame& child, const char* name) {
        child.depth = parent.depth + 1;
        child.node = nodeFor(parent, child.depth, name);
    }

    void left(Frame&) {}

    void handOver(const Frame& from, const char* name, int fd, const FolderIdentity& id) {
        Subtree subtree;
        subtree.fd = fd;
        subtree.id = id;
        subtree.depth = from.depth + 1;
        subtree.node = nodeFor(from, subtree.depth, name);
        sharing_->give(subtree);
    }

    // Lists the frame's folder once: adds the blocks of its entries that are not folders and
    // notes the names of its subfolders. False when listing failed.
    bool scan(Frame& frame) {
        std::int64_t bytes = 0;
        // Inlined into the listing loop: no call per entry.
        const auto entry = [&](const dirent64& found) __attribute__((always_inline)) {
            const char* name = found.d_name;
            if (walkcore::isDotOrDotDot(name))
                return true;
            if (found.d_type == DT_DIR) {
                addFolder(frame.folders, name);
                return true;
            }
            struct stat st {};
            if (fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return true;
            if (S_ISDIR(st.st_mode))
                addFolder(frame.folders, name);
            else
                bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
            return true;
        };
        const Listed listed = list(frame.fd, entry, [this] { return !cancel_.cancelled(); });
        if (listed == Listed::Failed)
            ++unreadable_;
        addBytes(frame.node, bytes);
        return listed != Listed::Failed;
    }

    // Opens the subfolder `name` for walking, or -1 when it is not to be entered: another mount,
    // no longer a folder (a symlink or file took the name), gone, or unreadable (counted).
    int enter(int parent, const char* name, FolderIdentity& id) {
        int fd = -1;
        const walkcore::Subfolder got = walkcore::openSubfolder(parent, name, root_, fd, id);
        if (got == walkcore::Subfolder::Unopenable && errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
            ++unreadable_;
        return got == walkcore::Subfolder::Open ? fd : -1;
    }

    // A folder down to the deepest kept level gets a place of its own; deeper ones add to the
    // kept folder above them.
    int nodeFor(const Frame& parent, int depth, const char* name) {
        return depth <= maxDepth_ ? folders_->add(parent.node, depth, name) : parent.node;
    }

    void addBytes(int node, std::int64_t bytes) {
        if (bytes_.size() <= static_cast<std::size_t>(node))
            bytes_.resize(static_cast<std::size_t>(node) + 1);
        bytes_[static_cast<std::size_t>(node)] += bytes;
    }

    int maxDepth_;
    Folders* folders_;
    std::vector<std::int64_t> bytes_; // by node
    std::int64_t unreadable_ = 0;
    bool cutShort_ = false;
};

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
    const auto rootId = identityOf(folderFd);
    if (!rootId)
        return std::nullopt;
    Subtree top;
    top.fd = walkcore::reopen(folderFd);
    top.id = *rootId;
    top.top = true;
    if (top.fd < 0)
        return std::nullopt;
    const int threads = options.threads > 0 ? options.threads : walkcore::walkerThreads();
    Folders folders;
    Sharing sharing(threads);
    sharing.give(top);

    std::vector<std::unique_ptr<Walker>> walkers;
    for (int i = 0; i < threads; ++i)
        walkers.push_back(std::make_unique<Walker>(*rootId, options.maxDepth, &folders, &sharing, cancel));
    walkcore::runWalkers(walkers, sharing);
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
    const UniqueFd fd = walkcore::openTop(folder);
    return fd ? folderSizesBelow(fd.get(), options, cancel) : std::nullopt;
}
