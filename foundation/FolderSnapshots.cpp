// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderSnapshots.h"

#include "FileLock.h"
#include "History.h"
#include "LineFields.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace {

// Keeps the history of folder sizes in a line-based text file next to the history file. A store
// makes the folder, takes the lock, reads and parses the old text, adds the new snapshot, thins
// the list and replaces the file whole. Parser and writer must stay mirror images, escapes
// included, or stored snapshots are lost at the next store. The code that thins or compares
// snapshots relies on them being sorted oldest first.
constexpr std::int64_t kDay = 24 * 3600;
constexpr std::size_t kNewestKept = 3;
constexpr std::int64_t kDailyFor = 14;
constexpr qint64 kReadLimit = 16 * 1024 * 1024;
// A store runs on a worker or from the command line; another's store takes well under this.
constexpr int kLockWaitMs = 2000;

// The number must fill the field: "12x", "+5" and values too large for 64 bits are refused. A
// minus sign passes, so callers check the range themselves.
bool wholeNumber(QByteArrayView field, std::int64_t* value) {
    if (field.isEmpty())
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *value);
    return error == std::errc() && end == field.data() + field.size();
}

// A line break in a folder name would split its record in two, and a final carriage return would
// be chopped by the parser. The backslash is doubled so that a name really containing "\n" as two
// characters survives the round trip.
QByteArray escaped(const QByteArray& path) {
    QByteArray out;
    out.reserve(path.size());
    for (const char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes escaped(). A lone backslash at the end or an unknown escape fails, and *path may then
// hold a partial result that the caller must drop.
bool unescaped(QByteArrayView text, QByteArray* path) {
    path->clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *path += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            *path += '\\';
            break;
        case 'n':
            *path += '\n';
            break;
        case 'r':
            *path += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// "@ <time> <free> <total> <unreadable>"
bool parseHeader(QByteArrayView line, FolderSnapshot* snapshot) {
    QByteArrayView fields[5];
    if (!splitExactly(line, ' ', fields) || fields[0] != QByteArrayView("@"))
        return false;
    // Filled aside, so *snapshot is untouched when a field is refused.
    FolderSnapshot parsed;
    if (!wholeNumber(fields[1], &parsed.time) || !wholeNumber(fields[2], &parsed.freeBytes) ||
        !wholeNumber(fields[3], &parsed.totalBytes) || !wholeNumber(fields[4], &parsed.unreadable))
        return false;
    if (parsed.time <= 0 || parsed.freeBytes < 0 || parsed.totalBytes <= 0 || parsed.unreadable < 0)
        return false;
    *snapshot = std::move(parsed);
    return true;
}

// "<bytes> ~/path"
bool parseFolder(QByteArrayView line, FolderSize* folder) {
    const qsizetype space = line.indexOf(' ');
    // Splits at the first space only, as the path may contain spaces itself.
    if (space <= 0 || !wholeNumber(line.first(space), &folder->bytes) || folder->bytes < 0)
        return false;
    const QByteArrayView path = line.sliced(space + 1);
    if (path == QByteArrayView("~")) {
        folder->path.clear();
        return true;
    }
    // The home is written only as "~"; a bare "~/" is too short and refused.
    if (!path.startsWith("~/") || path.size() < 3 || !unescaped(path.sliced(2), &folder->path))
        return false;
    // Depths and parents are derived by counting and cutting at slashes, so a doubled or trailing
    // one would add a level that does not exist.
    return !folder->path.endsWith('/') && !folder->path.contains("//");
}

} // namespace

QString folderSnapshotsPath() {
    const QString history = historyFilePath();
    if (history.isEmpty())
        return {};
    return QFileInfo(history).path() + QStringLiteral("/folders.txt");
}

// A thousandth of the volume, at most 100 MB: 50 GB gives 50 MB, 1 TB gives 100 MB. The floor of 1
// matters only for totals below 1000 bytes.
std::int64_t keptFolderThreshold(std::int64_t totalBytes) {
    constexpr std::int64_t kHundredMB = 100'000'000;
    return std::max<std::int64_t>(1, std::min(kHundredMB, totalBytes / 1000));
}

std::vector<FolderSnapshot> parseFolderSnapshots(QByteArrayView text) {
    std::vector<FolderSnapshot> snapshots;
    bool inSnapshot = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // The last line may lack its line break, as in a truncated or hand-edited file.
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('@')) {
            FolderSnapshot snapshot;
            // A bad header also ends the snapshot before it; otherwise the folder lines that
            // follow would be added to the wrong snapshot.
            inSnapshot = parseHeader(line, &snapshot);
            if (inSnapshot)
                snapshots.push_back(std::move(snapshot));
            continue;
        }
        FolderSize folder;
        if (inSnapshot && parseFolder(line, &folder))
            snapshots.back().folders.push_back(std::move(folder));
    }
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const FolderSnapshot& a, const FolderSnapshot& b) { return a.time < b.time; });
    return snapshots;
}

QByteArray folderSnapshotsText(std::span<const FolderSnapshot> snapshots) {
    QByteArray text = "# Halvory folder sizes\n";
    for (const FolderSnapshot& snapshot : snapshots) {
        text += "@ " + QByteArray::number(static_cast<qint64>(snapshot.time)) + ' ' +
                QByteArray::number(static_cast<qint64>(snapshot.freeBytes)) + ' ' +
                QByteArray::number(static_cast<qint64>(snapshot.totalBytes)) + ' ' +
                QByteArray::number(static_cast<qint64>(snapshot.unreadable)) + '\n';
        for (const FolderSize& folder : snapshot.folders) {
            text += QByteArray::number(static_cast<qint64>(folder.bytes));
            text += folder.path.isEmpty() ? QByteArray(" ~\n") : " ~/" + escaped(folder.path) + '\n';
        }
    }
    return text;
}

// Expects the snapshots oldest first. Two rules add up: the last three stay whatever their age,
// and so does the newest of each day in the last 14 days.
std::vector<FolderSnapshot> keptSnapshots(std::span<const FolderSnapshot> snapshots) {
    std::vector<bool> keep(snapshots.size(), false);
    for (std::size_t i = snapshots.size() > kNewestKept ? snapshots.size() - kNewestKept : 0; i < snapshots.size(); ++i)
        keep[i] = true;
    if (!snapshots.empty()) {
        const std::int64_t newestDay = snapshots.back().time / kDay;
        // Matches no day, since parsed times are positive.
        std::int64_t lastDay = -1;
        // From the newest back: the first of each day met is that day's newest.
        for (std::size_t i = snapshots.size(); i-- > 0;) {
            const std::int64_t day = snapshots[i].time / kDay;
            // With the newest on day 100, days 87 to 100 are thinned to one each and the walk
            // stops at day 86. Stopping is enough because everything further back is older still.
            if (newestDay - day >= kDailyFor)
                break;
            if (day != lastDay)
                keep[i] = true;
            lastDay = day;
        }
    }
    std::vector<FolderSnapshot> kept;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (keep[i])
            kept.push_back(snapshots[i]);
    return kept;
}

// A missing file is a normal start and gives success with an empty list. On other errors the list
// is empty too, so callers must look at the result before using it.
int readFolderSnapshots(const QString& path, std::vector<FolderSnapshot>* snapshots) {
    snapshots->clear();
    QByteArray text;
    const int error = readWholeFile(path, &text, kReadLimit);
    if (error == ENOENT)
        return 0;
    if (error != 0)
        return error;
    *snapshots = parseFolderSnapshots(text);
    return 0;
}

// The lock has a file of its own because each store replaces the data file: a lock on that would
// stay with the old file while others open the new one.
QString folderSnapshotsLockPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

int storeFolderSnapshot(const QString& path, const FolderSnapshot& snapshot, std::vector<FolderSnapshot>* kept) {
    if (path.isEmpty())
        return ENOENT;
    const QFileInfo info(path);
    // The folder must exist before the lock file can be made in it.
    int error = makeFolders(info.path());
    if (error != 0)
        return error;
    const UniqueFd folder = openOwnFolder(QFile::encodeName(info.path()), &error);
    if (!folder)
        return error;
    // Read, added to and replaced under the lock: a store of another instance, or of
    // `--growth` beside the running program, is never lost between our read and our rename.
    const UniqueFd lock = takeFileLock(
        folder.get(), QFile::encodeName(QFileInfo(folderSnapshotsLockPath(path)).fileName()), kLockWaitMs, &error);
    if (!lock)
        return error;
    std::vector<FolderSnapshot> snapshots;
    if ((error = readFolderSnapshots(path, &snapshots)) != 0)
        return error; // an unreadable file is left as it is rather than replaced by less
    snapshots.push_back(snapshot);
    // The new snapshot may not be the latest if the clock was set back. It then sorts in among the
    // others, and keptSnapshots() may even drop it.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const FolderSnapshot& a, const FolderSnapshot& b) { return a.time < b.time; });
    std::vector<FolderSnapshot> keep = keptSnapshots(snapshots);
    if ((error = replaceFileWhole(path, folderSnapshotsText(keep), 0600)) != 0)
        return error;
    // Handed over only once the file is written, so *kept never shows a list that was not stored;
    // null means the caller does not want it.
    if (kept)
        *kept = std::move(keep);
    return 0;
}
