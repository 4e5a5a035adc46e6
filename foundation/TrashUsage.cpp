// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrashUsage.h"

#include "FolderListing.h"
#include "UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Far beyond one line per trashed folder of any real Trash; a larger cache file is not read.
constexpr off_t kLargestCacheFile = 64 * 1024 * 1024;
// A cache line is a name of at most 255 bytes, percent-encoded, and two numbers; a longer one is
// not a line of the format and is passed over.
constexpr std::size_t kLongestCacheLine = 4096;
constexpr std::string_view kInfoSuffix = ".trashinfo";

struct CacheLine {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

void add(std::int64_t& total, std::int64_t bytes) {
    if (__builtin_add_overflow(total, bytes, &total))
        total = std::numeric_limits<std::int64_t>::max();
}

std::int64_t allocated(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A whole non-negative decimal number, nothing else.
std::optional<std::int64_t> number(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `encoded` with its %XX sequences decoded into `out`; a '%' without two hex digits stays as it is.
void percentDecode(std::string_view encoded, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const int high = hexDigit(encoded[i + 1]);
            const int low = hexDigit(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(encoded[i]);
    }
}

// One line of the directorysizes cache: "size mtime name", the size in bytes (disk usage, as
// du -B1), the modification time of the folder's info file in seconds since the epoch, the
// folder's name percent-encoded. Lines of another shape are passed over.
template <typename Each> void readCacheLine(std::string_view line, std::string& name, Each& each) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || second + 1 >= line.size())
        return;
    const auto size = number(line.substr(0, first));
    const auto mtime = number(line.substr(first + 1, second - first - 1));
    const std::string_view encoded = line.substr(second + 1);
    if (!size || !mtime || encoded.find(' ') != std::string_view::npos)
        return;
    percentDecode(encoded, name);
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return;
    each(name, CacheLine{*size, *mtime});
}

// Calls `each(name, line)` for every well-formed line of the open cache file `fd`, reading it in
// pieces. False when it could not be read to its end (then half a cache is read as none).
template <typename Each> bool forEachCacheLine(int fd, Each each) {
    std::vector<char> buffer(64 * 1024);
    std::string pending; // the start of a line that the last piece cut
    std::string name;
    bool overlong = false; // the line under way is past kLongestCacheLine: skipped to its end
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        at += got;
        std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            const std::string_view part = piece.substr(0, end);
            piece = end == std::string_view::npos ? std::string_view() : piece.substr(end + 1);
            if (!overlong) {
                if (pending.size() + part.size() > kLongestCacheLine) {
                    overlong = true;
                    pending.clear();
                } else if (end == std::string_view::npos) {
                    pending.append(part);
                } else if (pending.empty()) {
                    readCacheLine(part, name, each);
                } else {
                    pending.append(part);
                    readCacheLine(pending, name, each);
                    pending.clear();
                }
            }
            if (end != std::string_view::npos)
                overlong = false;
        }
    }
    if (!overlong && !pending.empty())
        readCacheLine(pending, name, each);
    return true;
}

// Whether a cache line still describes the folder: its time is that of the folder's info file.
// The format says seconds; some writers store milliseconds, which can never be mistaken for them.
bool cacheMatches(const CacheLine& line, const struct timespec& infoTime) {
    const std::int64_t seconds = infoTime.tv_sec;
    return seconds >= 0 && (line.mtime == seconds || line.mtime == seconds * 1000 + infoTime.tv_nsec / 1'000'000);
}

// Calls `each(folderFd, entry)` for every entry of the folder `name` in `trashFd` (not followed
// when it is a link).
template <typename Each> void forEachEntry(int trashFd, const char* name, Each each) {
    forEachName(UniqueFd(openAtRetrying(trashFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)),
                [&each](int folderFd, const dirent& entry) {
                    each(folderFd, entry);
                    return true;
                });
}

// The time of the info file of the trashed entry `name`; tv_sec -1 when it has none that is a
// regular file (only such a file dates a cache line).
struct timespec infoTimeOf(int infoFd, const char* name) {
    struct timespec none {
        - 1, 0
    };
    if (infoFd < 0)
        return none;
    const std::string file = std::string(name) + std::string(kInfoSuffix);
    struct stat st {};
    if (::fstatat(infoFd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return none;
    return st.st_mtim;
}

// A trashed folder that this pass could not take from what it remembered.
struct Unsettled {
    std::string name;
    struct timespec infoTime {};
    std::optional<CacheLine> line;
};

} // namespace

TrashUsage::TrashUsage(Walk walk, uid_t owner) : walk_(std::move(walk)), owner_(owner) {}

std::int64_t TrashUsage::bytesIn(const QStringList& trashes, std::int64_t ceiling) {
    ceiling = std::max<std::int64_t>(0, ceiling);
    std::unordered_map<std::string, Memory> now;
    std::int64_t total = 0;
    for (const QString& trash : trashes) {
        const std::string key = QFile::encodeName(trash).toStdString();
        const auto known = remembered_.find(key);
        Memory before = known == remembered_.end() ? Memory() : std::move(known->second);
        add(total, bytesInOne(trash, ceiling, before, now[key]));
    }
    remembered_ = std::move(now);
    return std::min(total, ceiling);
}

// What is kept moves from `before` to `after` as it is, never copied: the folders are held once.
std::int64_t TrashUsage::bytesInOne(const QString& trash, std::int64_t ceiling, Memory& before, Memory& after) {
    // The Trash folder itself is resolved like any path (the home's may be a link elsewhere);
    // below it nothing is followed.
    const UniqueFd trashFd(openAtRetrying(AT_FDCWD, QFile::encodeName(trash).constData(), O_PATH | O_DIRECTORY));
    struct stat trashStat {};
    if (!trashFd || ::fstat(trashFd.get(), &trashStat) != 0 || trashStat.st_uid != owner_)
        return 0;
    std::int64_t total = 0;

    const UniqueFd cacheFd(openAtRetrying(trashFd.get(), "directorysizes", O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat cacheStat {};
    if (cacheFd && ::fstat(cacheFd.get(), &cacheStat) == 0 && S_ISREG(cacheStat.st_mode)) {
        add(total, allocated(cacheStat));
        if (cacheStat.st_size <= kLargestCacheFile)
            after.cache = {cacheStat.st_ino, cacheStat.st_size, cacheStat.st_mtim};
    }
    const bool sameCache = after.cache.size == before.cache.size && after.cache.ino == before.cache.ino &&
                           sameTime(after.cache.mtime, before.cache.mtime);

    forEachEntry(trashFd.get(), "info", [&](int infoFd, const dirent& entry) {
        struct stat st {};
        if (entry.d_type != DT_DIR && ::fstatat(infoFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode))
            add(total, allocated(st));
    });

    const UniqueFd infoFd(openAtRetrying(trashFd.get(), "info", O_PATH | O_DIRECTORY | O_NOFOLLOW));
    std::vector<Unsettled> unsettled;
    const UniqueFd filesFd(openAtRetrying(trashFd.get(), "files", O_PATH | O_DIRECTORY | O_NOFOLLOW));
    forEachEntry(trashFd.get(), "files", [&](int filesDirFd, const dirent& entry) {
        const char* name = entry.d_name;
        struct stat st {};
        if (::fstatat(filesDirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (!S_ISDIR(st.st_mode)) {
            add(total, allocated(st));
            return;
        }
        const struct timespec infoTime = infoTimeOf(infoFd ? infoFd.get() : -1, name);
        const auto known = before.folders.find(name);
        // Unchanged folder, info file and cache: whatever counted last time counts again.
        if (sameCache && known != before.folders.end()) {
            const Folder& folder = known->second;
            if (folder.dev == st.st_dev && folder.ino == st.st_ino && sameTime(folder.mtime, st.st_mtim) &&
                sameTime(folder.infoTime, infoTime) && folder.bytes <= ceiling) {
                add(total, folder.bytes);
                after.folders.insert(before.folders.extract(known));
                return;
            }
        }
        unsettled.push_back({name, infoTime, std::nullopt});
    });
    if (unsettled.empty())
        return total;

    // The cache lines of the folders still to be counted, read in one pass over the file.
    if (after.cache.size > 0) {
        std::unordered_map<std::string_view, std::size_t> wanted;
        wanted.reserve(unsettled.size());
        for (std::size_t i = 0; i < unsettled.size(); ++i)
            wanted.emplace(unsettled[i].name, i);
        std::vector<std::optional<CacheLine>> lines(unsettled.size());
        const bool whole = forEachCacheLine(cacheFd.get(), [&](const std::string& name, const CacheLine& line) {
            const auto found = wanted.find(name);
            if (found != wanted.end())
                lines[found->second] = line;
        });
        if (whole) {
            for (std::size_t i = 0; i < unsettled.size(); ++i)
                unsettled[i].line = lines[i];
        }
    }

    for (const Unsettled& folder : unsettled) {
        // A line that claims more than the volume holds is not believed.
        if (folder.line && cacheMatches(*folder.line, folder.infoTime) && folder.line->size <= ceiling) {
            struct stat st {};
            if (filesFd && ::fstatat(filesFd.get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode)) {
                after.folders[folder.name] = {st.st_dev,       st.st_ino,         st.st_mtim,
                                              folder.infoTime, folder.line->size, true};
                add(total, folder.line->size);
            }
            continue;
        }
        // The folder opened is the one measured and remembered, whatever the name leads to now.
        const UniqueFd opened(
            filesFd ? openAtRetrying(filesFd.get(), folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW) : -1);
        struct stat st {};
        if (!opened || ::fstat(opened.get(), &st) != 0)
            continue;
        const auto known = before.folders.find(folder.name);
        if (known != before.folders.end() && !known->second.fromCache && known->second.dev == st.st_dev &&
            known->second.ino == st.st_ino && sameTime(known->second.mtime, st.st_mtim)) {
            known->second.infoTime = folder.infoTime;
            add(total, known->second.bytes);
            after.folders.insert(before.folders.extract(known));
            continue;
        }
        if (!walk_)
            continue;
        const std::optional<std::int64_t> bytes = walk_(opened.get());
        if (!bytes)
            continue;
        after.folders[folder.name] = {st.st_dev, st.st_ino, st.st_mtim, folder.infoTime, *bytes, false};
        add(total, *bytes);
    }
    return total;
}
