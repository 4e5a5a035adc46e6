// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "History.h"

#include "Home.h"
#include "Log.h"
#include "UniqueFd.h"
#include "WholeFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kEveryRowFor = 48 * kHour;
constexpr std::int64_t kHourlyFor = 90 * kDay;
constexpr std::int64_t kDailyFor = 730 * kDay;
// A hand-made file of years of minutes is read from its end: the newest rows are the ones used.
constexpr qint64 kReadLimit = 16 * 1024 * 1024;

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
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',') {
            if (count == 4)
                return false;
            fields[count++] = line.sliced(start, i - start);
            start = i + 1;
        }
    }
    if (count != 4)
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

} // namespace

QString historyFilePath() {
    const QByteArray variable = qgetenv("XDG_STATE_HOME");
    QString state;
    if (variable.startsWith('/')) {
        state = QFile::decodeName(variable);
    } else {
        const QString& home = homeFolder();
        if (home.isEmpty())
            return {};
        state =
            home + (home.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QStringLiteral(".local/state");
    }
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
    if (!std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.time < b.time; }))
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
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
    const qint64 skip = std::max<qint64>(0, st.st_size - kReadLimit);
    QByteArray text;
    text.resize(st.st_size - skip);
    const ssize_t got = preadFully(file.get(), text.data(), static_cast<size_t>(text.size()), skip);
    if (got < 0)
        return errno;
    text.truncate(got);
    if (skip > 0) {
        // The first line read is most likely cut; it starts after the first newline.
        const qsizetype newline = text.indexOf('\n');
        text.remove(0, newline < 0 ? text.size() : newline + 1);
    }
    *rows = parseHistory(text);
    return 0;
}

History::History(QString path) : path_(std::move(path)) {}

int History::load(std::int64_t now) {
    compactedSize_ = 0;
    if (const int error = readHistory(path_, &rows_); error != 0) {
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
    // After the write: a compaction writes the rows in memory, this one included.
    compactIfDue(row.time);
    return error;
}

int History::writeRow(const HistoryRow& row) const {
    if (path_.isEmpty())
        return ENOENT;
    const QString folder = path_.section(QLatin1Char('/'), 0, -2);
    if (const int error = makeFolders(folder.isEmpty() ? QStringLiteral("/") : folder); error != 0) {
        qCWarning(lcMonitor) << "history folder not made:" << folder << systemReason(error);
        return error;
    }
    const QByteArray name = QFile::encodeName(path_);
    // Never through a link, and only into a file of our own: an append cannot be rolled back
    // the way a whole replacement can, so it stays out of anything that is not ours.
    UniqueFd file(
        openAtRetrying(AT_FDCWD, name.constData(), O_RDWR | O_APPEND | O_CREAT | O_NOCTTY | O_NOFOLLOW, 0644));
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
    const int error = written < 0 ? errno : ENOSPC;
    // Whatever part of the line went in is taken out again: the file ends as it ended before.
    if (written > 0 && ::ftruncate(file.get(), st.st_size) != 0)
        qCWarning(lcMonitor) << "history not cut back:" << path_ << systemReason(errno);
    qCWarning(lcMonitor) << "history row not written:" << path_ << systemReason(error);
    return error;
}

void History::compactIfDue(std::int64_t now) {
    if (rows_.size() < compactedSize_ + kCompactionSlack)
        return;
    // A clock that runs behind the newest row (set back, or not yet set at boot) would make the
    // newer rows look like the future and drop them; that waits until a second day's worth of
    // rows has come in, by when the clock is most likely right again.
    if (!rows_.empty() && rows_.back().time > now && rows_.size() < compactedSize_ + 2 * kCompactionSlack)
        return;
    std::vector<HistoryRow> kept = compactHistory(rows_, now);
    compactedSize_ = kept.size();
    if (kept.size() == rows_.size())
        return;
    rows_ = std::move(kept);
    if (path_.isEmpty())
        return;
    QByteArray text = historyHeader();
    text.reserve(static_cast<qsizetype>(rows_.size() * 40 + 64));
    for (const HistoryRow& row : rows_)
        text += historyLine(row);
    // On failure the file stays as it was (longer than needed); the next day's worth tries again.
    if (const int error = replaceFileWhole(path_, text); error != 0)
        qCWarning(lcMonitor) << "history not compacted:" << path_ << systemReason(error);
}
