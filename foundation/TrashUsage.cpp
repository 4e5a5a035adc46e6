// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrashUsage.h"

#include "FolderListing.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far beyond one line per trashed folder of any real Trash; a larger cache file is not read.
constexpr off_t kLargestCacheFile = 64 * 1024 * 1024;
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

// The directorysizes cache: one line per trashed folder, "size mtime name", the size in bytes
// (disk usage, as du -B1), the modification time of the folder's info file in seconds since the
// epoch, the folder's name percent-encoded. Lines of another shape are passed over.
std::unordered_map<std::string, CacheLine> readCache(int trashFd, std::int64_t& fileBytes) {
    std::unordered_map<std::string, CacheLine> lines;
    const UniqueFd fd(openAtRetrying(trashFd, "directorysizes", O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestCacheFile)
        return lines;
    fileBytes = allocated(st);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    const ssize_t got = preadFully(fd.get(), text.data(), text.size(), 0);
    if (got < 0)
        return lines; // half a cache is read as none
    text.resize(static_cast<std::size_t>(got));
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos || second + 1 >= line.size())
            continue;
        const auto size = number(line.substr(0, first));
        const auto mtime = number(line.substr(first + 1, second - first - 1));
        const std::string_view encoded = line.substr(second + 1);
        if (!size || !mtime || encoded.find(' ') != std::string_view::npos)
            continue;
        const QByteArray name =
            QByteArray::fromPercentEncoding(QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())));
        if (name.isEmpty() || name.contains('/') || name.contains('\0'))
            continue;
        lines[name.toStdString()] = {*size, *mtime};
    }
    return lines;
}

// Whether a cache line still describes the folder: its time is that of the folder's info file.
// The format says seconds; some writers store milliseconds, which can never be mistaken for them.
bool cacheMatches(const CacheLine& line, const struct timespec& infoTime) {
    const std::int64_t seconds = infoTime.tv_sec;
    return line.mtime == seconds || line.mtime == seconds * 1000 + infoTime.tv_nsec / 1'000'000;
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

} // namespace

TrashUsage::TrashUsage(Walk walk) : walk_(std::move(walk)) {}

std::int64_t TrashUsage::bytesIn(const QStringList& trashes) {
    std::map<QString, Memory> now;
    std::int64_t total = 0;
    for (const QString& trash : trashes) {
        const auto known = remembered_.find(trash);
        add(total, bytesInOne(trash, known == remembered_.end() ? Memory() : known->second, now[trash]));
    }
    remembered_ = std::move(now);
    return total;
}

std::int64_t TrashUsage::bytesInOne(const QString& trash, const Memory& before, Memory& after) {
    // The Trash folder itself is resolved like any path (the home's may be a link elsewhere);
    // below it nothing is followed.
    const UniqueFd trashFd(openAtRetrying(AT_FDCWD, QFile::encodeName(trash).constData(), O_PATH | O_DIRECTORY));
    if (!trashFd)
        return 0;
    std::int64_t total = 0;
    std::int64_t cacheFileBytes = 0;
    const auto cache = readCache(trashFd.get(), cacheFileBytes);
    add(total, cacheFileBytes);

    std::unordered_map<std::string, struct timespec> infoTimes;
    forEachEntry(trashFd.get(), "info", [&](int infoFd, const dirent& entry) {
        const std::string name(entry.d_name);
        const auto known = before.info.find(name);
        InfoFile file;
        if (known != before.info.end() && known->second.ino == entry.d_ino) {
            file = known->second;
        } else {
            struct stat st {};
            if (entry.d_type == DT_DIR || ::fstatat(infoFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(st.st_mode))
                return;
            file = {st.st_ino, S_ISREG(st.st_mode), st.st_mtim, allocated(st)};
        }
        after.info[name] = file;
        add(total, file.bytes);
        const std::string_view n(name);
        if (file.regular && n.size() > kInfoSuffix.size() && n.ends_with(kInfoSuffix))
            infoTimes[std::string(n.substr(0, n.size() - kInfoSuffix.size()))] = file.mtime;
    });

    forEachEntry(trashFd.get(), "files", [&](int filesFd, const dirent& entry) {
        const char* name = entry.d_name;
        struct stat st {};
        if (::fstatat(filesFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (!S_ISDIR(st.st_mode)) {
            add(total, allocated(st));
            return;
        }
        const std::string key(name);
        const auto line = cache.find(key);
        const auto info = infoTimes.find(key);
        if (line != cache.end() && info != infoTimes.end() && cacheMatches(line->second, info->second)) {
            add(total, line->second.size);
            return;
        }
        const auto known = before.folders.find(key);
        if (known != before.folders.end() && known->second.dev == st.st_dev && known->second.ino == st.st_ino &&
            sameTime(known->second.mtime, st.st_mtim)) {
            after.folders[key] = known->second;
            add(total, known->second.bytes);
            return;
        }
        // The folder opened is the one measured and remembered, whatever the name leads to now.
        const UniqueFd folder(openAtRetrying(filesFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        struct stat opened {};
        if (!folder || ::fstat(folder.get(), &opened) != 0 || !walk_)
            return;
        const std::optional<std::int64_t> bytes = walk_(folder.get());
        if (!bytes)
            return;
        after.folders[key] = {opened.st_dev, opened.st_ino, opened.st_mtim, *bytes};
        add(total, *bytes);
    });
    return total;
}
