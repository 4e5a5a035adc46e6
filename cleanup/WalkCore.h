// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CancelToken.h"
#include "Mounts.h"
#include "UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// What the walkers of TreeWalk.cpp and FolderSizeWalk.cpp share: the descriptor rules (no symlink
// followed, no other mount entered), listing, the depth-first walk that parks deep folders and
// re-opens them through ".." with a check of their identity, and the hand-over of subtrees between
// threads. Internal to cleanup/. Templates, so that each walker's own work per entry is inlined
// into the listing loop and nothing is called through a pointer.
namespace walkcore {

constexpr int kOpenPerWalker = 32; // deeper folders are parked and re-opened through ".."
constexpr int kShareEvery = 256;   // entries a walker handles between two hand-overs
constexpr std::size_t kListingBuffer = 64 * 1024;

// The same device, and the same mount where the kernel names the mount of both: a bind mount of
// the same file system has the device but not the mount.
inline bool sameMount(const FolderIdentity& a, const FolderIdentity& b) {
    return a.dev == b.dev && (!a.knowsMount || !b.knowsMount || a.mount == b.mount);
}

inline bool sameFolder(const FolderIdentity& a, const FolderIdentity& b) {
    return sameMount(a, b) && a.ino == b.ino;
}

// Opens the folder `name` inside `parent`; fails on anything that is not a folder, symlinks included.
inline int openFolderAt(int parent, const char* name) {
    return openAtRetrying(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

inline bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A descriptor of the same folder with a listing position of its own (a dup would share it).
int reopen(int folderFd);

// The parent of the open folder `child`, provided it is still the folder `expected`; else -1.
int reopenParent(int child, const FolderIdentity& expected);

enum class Subfolder {
    Open,       // a folder on the walk's mount, now open
    Unopenable, // not to be opened as a folder (errno tells why: gone, a symlink or file, no access)
    Elsewhere,  // on another mount, or its identity could not be read: nothing is left open
};

// Opens the subfolder `name` of `parent` when it is a folder on the mount of `root`, setting `fd`
// and `id` then.
Subfolder openSubfolder(int parent, const char* name, const FolderIdentity& root, int& fd, FolderIdentity& id);

// Opens the top folder of a walk (the path is resolved as usual).
UniqueFd openTop(const char* folder);

// Both cores where there are two: counting is bound by the processor, and removal gains as well
// where the file system makes each unlink wait for the disk (two requests in flight, not one).
int walkerThreads();

// Where walkers share work. A walker that runs dry waits here; while one waits, the others hand
// over a subtree from as near their own top as they can. Done when every walker waits.
// `Subtree` has at least `int fd` and `bool top`.
template <typename Subtree> class Sharing {
public:
    explicit Sharing(int walkers) : walkers_(walkers) {}

    void setWalkers(int walkers) {
        std::lock_guard lock(mutex_);
        walkers_ = walkers;
    }
    bool wanted() const { return wanted_.load(std::memory_order_relaxed); }
    // Whether anything below the top was handed over.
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
    bool shared_ = false;
};

// One folder on a walker's way down. A walker that keeps more per folder derives from it.
struct Frame {
    int fd = -1; // -1 while parked
    FolderIdentity id;
    std::string folders;     // subfolder names, NUL-terminated one after another
    std::size_t next = 0;    // offset of the next name to visit
    std::size_t current = 0; // offset of the name being visited
};

// How a listing ended.
enum class Listed { Whole, Failed, Stopped };

// One thread's walker, depth first and iterative, with at most kOpenPerWalker folder descriptors
// of its own plus the one it was handed. `Derived` (CRTP) does the work and provides:
//   scan(frame) -> bool: lists the folder once through list(); false when listing failed
//   enter(parentFd, name, id&) -> fd: opens a subfolder to walk (openSubfolder()), or -1
//   begin(frame, subtree): fills in the rest of the frame of a subtree it was handed
//   entered(parentFrame, childFrame, name): fills in the rest of the frame of a subfolder entered
//   left(parentFrame): the subfolder being visited there was walked and closed
//   handOver(fromFrame, name, fd, id): gives the opened subfolder `name` of `fromFrame` to the sharing
template <typename Derived, typename FrameT, typename Subtree> class WalkerCore {
public:
    WalkerCore(const FolderIdentity& root, Sharing<Subtree>* sharing, const CancelToken& cancel)
        : root_(root), sharing_(sharing), cancel_(cancel), listing_(new char[kListingBuffer]) {}

    bool topListed() const { return topListed_; }

    // Walks the subtree of the open folder `subtree.fd`, which it takes over and closes; the
    // folder itself stays. False when cancelled, or when a parked folder could not be re-opened
    // as itself (the tree was moved meanwhile): the walk then stops there.
    bool walk(const Subtree& subtree) {
        depth_ = 0;
        lowestOpen_ = 1; // frames [lowestOpen_, depth_] are open, and frame 0 always
        open_ = 1;
        pending_ = 0;
        sinceShared_ = kShareEvery;
        self().begin(start(0, subtree.fd, subtree.id), subtree);
        const bool listed = self().scan(frames_[0]);
        if (subtree.top)
            topListed_ = listed;
        const bool intact = descend();
        for (std::size_t i = 0; i <= depth_; ++i) {
            if (frames_[i].fd >= 0)
                close(frames_[i].fd);
            frames_[i].fd = -1;
        }
        return intact;
    }

protected:
    // Lists the open folder `fd` once with getdents64: `entry(const dirent64&)` for every entry,
    // "." and ".." included, and `batch()` after each buffer read; either ends the listing early
    // by returning false.
    template <typename Entry, typename Batch> Listed list(int fd, Entry&& entry, Batch&& batch) {
        for (;;) {
            const ssize_t n = getdents64(fd, listing_.get(), kListingBuffer);
            if (n == 0)
                return Listed::Whole;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Listed::Failed;
            }
            for (ssize_t at = 0; at < n; ++sinceShared_) {
                const auto* found = reinterpret_cast<const dirent64*>(listing_.get() + at);
                at += found->d_reclen;
                if (!entry(*found))
                    return Listed::Stopped;
            }
            if (!batch())
                return Listed::Stopped;
        }
    }

    void addFolder(std::string& folders, const char* name) {
        folders.append(name, std::strlen(name) + 1);
        ++pending_;
    }

    const FolderIdentity root_;
    Sharing<Subtree>* sharing_; // none: one walker alone
    CancelToken cancel_;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    bool descend() {
        for (;;) {
            if (cancel_.cancelled())
                return false;
            // Only with work of its own left, and not too often: a hand-over costs the other
            // thread a wake-up, which must not be paid for a tiny piece at every step.
            if (sharing_ && sinceShared_ >= kShareEvery && pending_ > 1 && sharing_->wanted()) {
                share();
                sinceShared_ = 0;
            }
            if (frames_.size() <= depth_ + 1)
                frames_.resize(depth_ + 2); // room for a child first: `top` and `name` stay valid
            FrameT& top = frames_[depth_];
            if (top.next < top.folders.size()) {
                const char* name = top.folders.data() + top.next;
                top.current = top.next;
                top.next += std::strlen(name) + 1;
                --pending_;
                FolderIdentity childId;
                const int child = self().enter(top.fd, name, childId);
                if (child < 0)
                    continue;
                ++depth_;
                FrameT& frame = start(depth_, child, childId);
                self().entered(top, frame, name);
                if (++open_ > kOpenPerWalker) {
                    close(frames_[lowestOpen_].fd);
                    frames_[lowestOpen_].fd = -1;
                    ++lowestOpen_;
                    --open_;
                }
                self().scan(frame);
                continue;
            }
            if (depth_ == 0)
                return true;
            FrameT& parent = frames_[depth_ - 1];
            if (parent.fd < 0) {
                parent.fd = reopenParent(top.fd, parent.id);
                if (parent.fd < 0)
                    return false;
                --lowestOpen_;
                ++open_;
            }
            close(top.fd);
            top.fd = -1;
            --open_;
            self().left(parent);
            --depth_;
        }
    }

    // Hands the next unvisited subfolder of the shallowest open frame that has one to the
    // sharing: near the top, so it is likely a large piece of work.
    void share() {
        for (std::size_t i = 0; i <= depth_; ++i) {
            FrameT& frame = frames_[i];
            if (frame.fd < 0 || frame.next >= frame.folders.size())
                continue;
            const char* name = frame.folders.data() + frame.next;
            frame.next += std::strlen(name) + 1;
            --pending_;
            FolderIdentity id;
            const int fd = self().enter(frame.fd, name, id);
            if (fd >= 0)
                self().handOver(frame, name, fd, id);
            return;
        }
    }

    FrameT& start(std::size_t at, int fd, const FolderIdentity& id) {
        if (frames_.size() <= at)
            frames_.resize(at + 1);
        FrameT& frame = frames_[at];
        frame.fd = fd;
        frame.id = id;
        frame.folders.clear();
        frame.next = 0;
        frame.current = 0;
        return frame;
    }

    std::unique_ptr<char[]> listing_;
    std::vector<FrameT> frames_;
    std::size_t depth_ = 0;
    std::size_t lowestOpen_ = 1;
    int open_ = 0;
    std::size_t pending_ = 0; // subfolder names in all frames not visited yet
    int sinceShared_ = 0;     // entries handled since the last hand-over
    bool topListed_ = false;
};

// Runs work() of every walker, the first on this thread and each other on a thread of its own,
// until the sharing has nothing left. Fewer threads to be had: the same work on fewer.
template <typename Walker, typename Subtree>
void runWalkers(const std::vector<std::unique_ptr<Walker>>& walkers, Sharing<Subtree>& sharing) {
    std::vector<std::thread> helpers;
    try {
        for (std::size_t i = 1; i < walkers.size(); ++i)
            helpers.emplace_back([walker = walkers[i].get()] { walker->work(); });
    } catch (const std::system_error&) {
        sharing.setWalkers(1 + static_cast<int>(helpers.size()));
    }
    walkers[0]->work();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace walkcore
