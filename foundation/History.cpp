// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "History.h"

#include "FileLock.h"
#include "Home.h"
#include "LineFields.h"
#include "Log.h"
#include "UniqueFd.h"
#include "WholeFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kEveryRowFor = 48 * kHour;
constexpr std::int64_t kHourlyFor = 90 * kDay;
constexpr std::int64_t kDailyFor = 730 * kDay;
// The file streams through a buffer of this size; a longer line cannot be a row.
constexpr qsizetype kReadChunk = 1024 * 1024;

QByteArrayView trimmed(QByteArrayView field) {
    while (!field.isEmpty() && (field.front() == ' ' || field.front() == '\t'))
        field = field.sliced(1);
    while (!field.isEmpty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r'))
        field.chop(1);
    return field;
}

bool wholeNumber(QByteArrayView field, std::int64_t* value) {
    field = trimmed(field);
    if (field.isEmpty())
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *value);
    return error == std::errc() && end == field.data() + field.size();
}

bool parseRow(QByteArrayView line, HistoryRow* row) {
    QByteArrayView fields[4];
    if (!splitExactly(line, ',', fields))
        return false;
    if (!wholeNumber(fields[0], &row->time) || !wholeNumber(fields[1], &row->freeBytes) ||
        !wholeNumber(fields[2], &row->totalBytes))
        return false;
    if (row->time <= 0 || row->freeBytes < 0 || row->totalBytes <= 0 || row->freeBytes > row->totalBytes)
        return false;
    const QByteArrayView event = trimmed(fields[3]);
    if (!event.isEmpty() && event != QByteArrayView("cleanup"))
        return false;
    row->cleanup = !event.isEmpty();
    return true;
}

// The last row of each bucket stands for it; it carries a cleanup of any row it replaces.
void keepOnePer(std::int64_t bucketSize, std::span<const HistoryRow> rows, std::vector<HistoryRow>* kept) {
    for (std::size_t i = 0; i < rows.size();) {
        const std::int64_t bucket = rows[i].time / bucketSize;
        bool cleanup = false;
        std::size_t j = i;
        for (; j < rows.size() && rows[j].time / bucketSize == bucket; ++j)
            cleanup = cleanup || rows[j].cleanup;
        HistoryRow last = rows[j - 1];
        last.cleanup = cleanup;
        kept->push_back(last);
        i = j;
    }
}

void insertInOrder(std::vector<HistoryRow>* rows, const HistoryRow& row) {
    const auto at = std::upper_bound(rows->begin(), rows->end(), row.time,
                                     [](std::int64_t time, const HistoryRow& r) { return time < r.time; });
    rows->insert(at, row);
}

bool byTime(const HistoryRow& a, const HistoryRow& b) {
    return a.time < b.time;
}

// What compactHistory keeps at `now`, gathered one row at a time in file order: memory holds the
// rows of the last 48 hours and one row per hour and per day before, however many rows go by.
class TierSieve {
public:
    TierSieve(std::int64_t now, bool keepLater) : now_(now), keepLater_(keepLater) {}

    void add(const HistoryRow& row) {
        ++seen_;
        const std::int64_t age = now_ - row.time;
        if (age < 0) {
            if (keepLater_)
                recent_.push_back(row);
            return;
        }
        if (age < kEveryRowFor) {
            recent_.push_back(row);
            return;
        }
        if (age >= kDailyFor)
            return;
        const bool daily = age >= kHourlyFor;
        const auto [kept, fresh] = buckets_.try_emplace({daily, row.time / (daily ? kDay : kHour)}, row);
        if (fresh)
            return;
        // The latest row stands for its bucket, the later one in the file of equal times, as after
        // a stable sort; it carries a cleanup of any row it replaces.
        const bool cleanup = kept->second.cleanup || row.cleanup;
        if (row.time >= kept->second.time)
            kept->second = row;
        kept->second.cleanup = cleanup;
    }

    std::size_t seen() const { return seen_; }

    std::vector<HistoryRow> take() {
        std::vector<HistoryRow> rows;
        rows.reserve(buckets_.size() + recent_.size());
        for (const auto& bucket : buckets_)
            rows.push_back(bucket.second);
        rows.insert(rows.end(), recent_.begin(), recent_.end());
        // The tiers hold times apart, so only the recent rows can tie, and they keep file order.
        std::stable_sort(rows.begin(), rows.end(), byTime);
        return rows;
    }

private:
    std::int64_t now_;
    bool keepLater_;
    std::size_t seen_ = 0;
    std::map<std::pair<bool, std::int64_t>, HistoryRow> buckets_; // (daily, hour or day) -> its row
    std::vector<HistoryRow> recent_;
};

// Hands every row of the history file at `path` to `take`, in file order, reading it in chunks.
template <typename Take> int streamRows(const QString& path, Take&& take) {
    if (path.isEmpty())
        return 0;
    const QByteArray name = QFile::encodeName(path);
    UniqueFd file(openAtRetrying(AT_FDCWD, name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!file)
        return errno == ENOENT ? 0 : errno;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    qsizetype filled = 0;
    bool skippingLongLine = false;
    const auto line = [&](const char* begin, const char* end) {
        HistoryRow row;
        if (!skippingLongLine && parseRow(QByteArrayView(begin, end), &row))
            take(row);
        skippingLongLine = false;
    };
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data() + filled, static_cast<size_t>(buffer.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        const char* const data = buffer.constData();
        const char* start = data;
        const char* const end = data + filled + got;
        while (const void* newline = std::memchr(start, '\n', static_cast<size_t>(end - start))) {
            line(start, static_cast<const char*>(newline));
            start = static_cast<const char*>(newline) + 1;
        }
        if (got == 0) {
            if (start != end) // the last line without its newline
                line(start, end);
            return 0;
        }
        filled = end - start;
        if (filled == buffer.size()) {
            // No newline in a whole buffer: not a row; its rest up to the newline goes too.
            skippingLongLine = true;
            filled = 0;
        } else if (start != data) {
            std::memmove(buffer.data(), start, static_cast<size_t>(filled));
        }
    }
}

QByteArray folderOf(const QString& path) {
    const QString folder = path.section(QLatin1Char('/'), 0, -2);
    return QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
}

QByteArray nameOf(const QString& path) {
    return QFile::encodeName(path.section(QLatin1Char('/'), -1));
}

} // namespace

QString historyLockPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

QString historyFilePath() {
    QString state = stateHome();
    if (state.isEmpty())
        return {};
    if (!state.endsWith(QLatin1Char('/')))
        state += QLatin1Char('/');
    return state + QStringLiteral("halvory/history.csv");
}

QByteArray historyHeader() {
    return QByteArrayLiteral("time,free_bytes,total_bytes,event\n");
}

QByteArray historyLine(const HistoryRow& row) {
    QByteArray line;
    line.reserve(48);
    line += QByteArray::number(row.time);
    line += ',';
    line += QByteArray::number(row.freeBytes);
    line += ',';
    line += QByteArray::number(row.totalBytes);
    line += row.cleanup ? QByteArrayView(",cleanup\n") : QByteArrayView(",\n");
    return line;
}

std::vector<HistoryRow> parseHistory(QByteArrayView text) {
    std::vector<HistoryRow> rows;
    rows.reserve(static_cast<std::size_t>(text.size() / 40 + 1));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        HistoryRow row;
        if (parseRow(text.sliced(start, end - start), &row))
            rows.push_back(row);
        start = end + 1;
    }
    // A clock set back writes earlier times after later ones; the series is kept in time order.
    if (!std::is_sorted(rows.begin(), rows.end(), byTime))
        std::stable_sort(rows.begin(), rows.end(), byTime);
    return rows;
}

std::vector<HistoryRow> compactHistory(std::span<const HistoryRow> rows, std::int64_t now) {
    const auto firstAfter = [&](std::int64_t time) {
        return static_cast<std::size_t>(
            std::upper_bound(rows.begin(), rows.end(), time,
                             [](std::int64_t t, const HistoryRow& r) { return t < r.time; }) -
            rows.begin());
    };
    const std::size_t daily = firstAfter(now - kDailyFor);
    const std::size_t hourly = firstAfter(now - kHourlyFor);
    const std::size_t every = firstAfter(now - kEveryRowFor);
    const std::size_t end = firstAfter(now);
    std::vector<HistoryRow> kept;
    keepOnePer(kDay, rows.subspan(daily, std::max(hourly, daily) - daily), &kept);
    keepOnePer(kHour, rows.subspan(hourly, std::max(every, hourly) - hourly), &kept);
    kept.insert(kept.end(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(every, end)),
                rows.begin() + static_cast<std::ptrdiff_t>(end));
    return kept;
}

int readHistory(const QString& path, std::vector<HistoryRow>* rows) {
    rows->clear();
    std::vector<HistoryRow> all;
    const int error = streamRows(path, [&all](const HistoryRow& row) { all.push_back(row); });
    if (error != 0)
        return error;
    if (!std::is_sorted(all.begin(), all.end(), byTime))
        std::stable_sort(all.begin(), all.end(), byTime);
    *rows = std::move(all);
    return 0;
}

int readHistory(const QString& path, std::int64_t now, std::vector<HistoryRow>* rows, bool keepLater,
                std::size_t* rowsRead) {
    rows->clear();
    if (rowsRead)
        *rowsRead = 0;
    TierSieve sieve(now, keepLater);
    if (const int error = streamRows(path, [&sieve](const HistoryRow& row) { sieve.add(row); }); error != 0)
        return error;
    *rows = sieve.take();
    if (rowsRead)
        *rowsRead = sieve.seen();
    return 0;
}

History::History(QString path) : path_(std::move(path)) {}

int History::load(std::int64_t now) {
    rows_.clear();
    unwritten_.clear();
    rowsInFile_ = 0;
    compactedSize_ = 0;
    if (const int error = readHistory(path_, now, &rows_, true, &rowsInFile_); error != 0) {
        qCWarning(lcMonitor) << "history not read:" << path_ << systemReason(error);
        return error;
    }
    compactedSize_ = compactHistory(rows_, now).size();
    compactIfDue(now);
    return 0;
}

int History::append(const HistoryRow& row) {
    insertInOrder(&rows_, row);
    const int error = writeRow(row);
    if (error == 0)
        ++rowsInFile_;
    else
        unwritten_.push_back(row);
    compactIfDue(row.time);
    return error;
}

int History::writeRow(const HistoryRow& row) const {
    if (path_.isEmpty())
        return ENOENT;
    const QByteArray folderName = folderOf(path_);
    if (const int error = makeFolders(QFile::decodeName(folderName)); error != 0) {
        qCWarning(lcMonitor) << "history folder not made:" << folderName << systemReason(error);
        return error;
    }
    int error = 0;
    const UniqueFd folder = openOwnFolder(folderName, &error);
    // Under the lock: a compaction, ours or another tool's, never replaces the file under this row.
    const UniqueFd lock =
        folder ? takeFileLock(folder.get(), nameOf(historyLockPath(path_)), kLockWaitMs, &error) : UniqueFd();
    if (!lock) {
        qCWarning(lcMonitor) << "history not locked:" << path_ << systemReason(error);
        return error;
    }
    const QByteArray name = nameOf(path_);
    // Never through a link, and only into a file of our own: an append cannot be rolled back
    // the way a whole replacement can, so it stays out of anything that is not ours.
    UniqueFd file(
        openAtRetrying(folder.get(), name.constData(), O_RDWR | O_APPEND | O_CREAT | O_NOCTTY | O_NOFOLLOW, 0644));
    if (!file) {
        qCWarning(lcMonitor) << "history not opened:" << path_ << systemReason(errno);
        return errno;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (st.st_uid != ::geteuid())
        return kRefusedFileOfAnotherUser;
    QByteArray line;
    if (st.st_size == 0) {
        line = historyHeader();
    } else {
        // A line cut off by hand or by a crash is finished first, so our row stays a row of its own.
        char last = '\n';
        if (::pread(file.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
            line = "\n";
    }
    line += historyLine(row);
    ssize_t written;
    do
        written = ::write(file.get(), line.constData(), static_cast<size_t>(line.size()));
    while (written < 0 && errno == EINTR);
    if (written == line.size())
        return 0;
    error = written < 0 ? errno : ENOSPC;
    // Whatever part of the line went in is taken out again: the file ends as it ended before.
    if (written > 0 && ::ftruncate(file.get(), st.st_size) != 0)
        qCWarning(lcMonitor) << "history not cut back:" << path_ << systemReason(errno);
    qCWarning(lcMonitor) << "history row not written:" << path_ << systemReason(error);
    return error;
}

void History::compactIfDue(std::int64_t now) {
    const std::size_t held = rowsInFile_ + unwritten_.size();
    if (held < compactedSize_ + kCompactionSlack)
        return;
    // A clock that runs behind the newest row (set back, or not yet set at boot) would make the
    // newer rows look like the future and drop them; that waits until a second day's worth of
    // rows has come in, by when the clock is most likely right again.
    if (!rows_.empty() && rows_.back().time > now && held < compactedSize_ + 2 * kCompactionSlack)
        return;
    std::vector<HistoryRow> kept;
    const int error = compactFile(now, &kept);
    if (error == EWOULDBLOCK) {
        // Another tool is at the file: the next row tries again.
        qCInfo(lcMonitor) << "history busy, compacted later:" << path_;
        return;
    }
    if (error == 0) {
        rows_ = std::move(kept);
        unwritten_.clear();
    } else {
        // The file stays as it was (longer than needed); memory stays bounded all the same, and
        // the next day's worth of rows tries again.
        qCWarning(lcMonitor) << "history not compacted:" << path_ << systemReason(error);
        rows_ = compactHistory(rows_, now);
        unwritten_ = compactHistory(unwritten_, now);
    }
    compactedSize_ = rows_.size();
    rowsInFile_ = rows_.size() - std::min(rows_.size(), unwritten_.size());
}

// Under the lock, the file is read again just before it is replaced: rows that others appended
// since it was last read stay, and so do ours that never reached it.
int History::compactFile(std::int64_t now, std::vector<HistoryRow>* kept) {
    if (path_.isEmpty())
        return ENOENT;
    int error = 0;
    const UniqueFd folder = openOwnFolder(folderOf(path_), &error);
    if (!folder)
        return error;
    const UniqueFd lock = takeFileLock(folder.get(), nameOf(historyLockPath(path_)), kLockWaitMs, &error);
    if (!lock)
        return error;
    std::vector<HistoryRow> rows;
    std::size_t rowsRead = 0;
    if ((error = readHistory(path_, now, &rows, false, &rowsRead)) != 0)
        return error;
    for (const HistoryRow& row : unwritten_)
        insertInOrder(&rows, row);
    *kept = compactHistory(rows, now);
    if (unwritten_.empty() && kept->size() == rowsRead)
        return 0; // the file holds just what it needs already
    QByteArray text = historyHeader();
    text.reserve(static_cast<qsizetype>(kept->size() * 40 + 64));
    for (const HistoryRow& row : *kept)
        text += historyLine(row);
    return replaceFileWhole(path_, text);
}
