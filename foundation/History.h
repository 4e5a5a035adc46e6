// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// One check of the watched volume as the history file keeps it: a line "time,free_bytes,total_bytes,event"
// with the time in Unix seconds and the event empty or "cleanup" (the first check after a cleanup run).
struct HistoryRow {
    std::int64_t time = 0;
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
    bool cleanup = false;

    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// $XDG_STATE_HOME/halvory/history.csv, with ~/.local/state when XDG_STATE_HOME holds no absolute
// path; empty without a home folder.
QString historyFilePath();

// The rows of a history text in time order. The header, blank lines and malformed rows (other
// than four fields, not whole numbers, free above total, a negative or zero time) are skipped;
// rows of the same time keep their order in the text. A carriage return before the newline is
// read too, for files written on other systems.
std::vector<HistoryRow> parseHistory(QByteArrayView text);

// One row as a line, with its newline.
QByteArray historyLine(const HistoryRow& row);

// The header line of the file, with its newline.
QByteArray historyHeader();

// What is kept of `rows` (time order) at `now`: every row of the last 48 hours, then the last
// row of each hour up to 90 days, then the last row of each day up to two years; nothing older
// and nothing later than `now`. A kept row is marked cleanup when a row it stands for was, so
// that a cleanup stays a step. Hours and days are counted from the epoch, so compacting again
// keeps the same rows.
std::vector<HistoryRow> compactHistory(std::span<const HistoryRow> rows, std::int64_t now);

// Reads the whole history file at `path` into `rows`, every row of it, and writes nothing: what a
// later launch would find. A missing file is an empty history. Returns 0 or the errno.
int readHistory(const QString& path, std::vector<HistoryRow>* rows);

// The same, for readers such as the status command, with the tiers of compactHistory applied at
// `now` while the file streams by, so that memory holds only what is kept, however long the file.
// Rows later than `now` (a clock that ran behind since) are all kept when `keepLater`. `rowsRead`,
// when given, gets the count of rows the file holds.
int readHistory(const QString& path, std::int64_t now, std::vector<HistoryRow>* rows, bool keepLater = true,
                std::size_t* rowsRead = nullptr);

// The history file and its rows in memory, kept together. The file is for other tools and
// hand edits too: rows are read as parseHistory reads them, and what is not ours is not an
// error. Tools that append rows while Halvory runs take an exclusive flock on the lock file beside
// it (historyLockPath); Halvory takes it for each append and for the compaction, which reads the
// file again under it, so that no row written by another is lost. Main thread only.
class History {
public:
    explicit History(QString path = historyFilePath());

    // Reads the file whole, through the tiers; a missing or unreadable file is an empty history.
    // Compacts when the file holds a day's worth of rows more than it needs. Returns 0 or the
    // errno of the read.
    int load(std::int64_t now);

    // Appends one row to the file and to the rows in memory. The line goes in one write to the
    // end of the file, under the lock; when the write falls short (a full disk) the file is cut
    // back to its old length, so nothing partial stays, and the row is kept in memory only, to be
    // written by the next compaction. Makes the folder when it is missing. Every day's worth of
    // rows the file is compacted, whole or not at all. Returns 0 or the errno of the failed step.
    int append(const HistoryRow& row);

    // The rows in time order: the file's, as last read and compacted, and those appended since.
    const std::vector<HistoryRow>& rows() const { return rows_; }
    const QString& path() const { return path_; }

    // Rows appended beyond the compacted size before the file is compacted again: a day at the
    // default interval of five minutes.
    static constexpr std::size_t kCompactionSlack = 288;
    // How long an append or a compaction waits for another tool to let go of the lock.
    static constexpr int kLockWaitMs = 200;

private:
    int writeRow(const HistoryRow& row) const;
    void compactIfDue(std::int64_t now);
    int compactFile(std::int64_t now, std::vector<HistoryRow>* kept);

    QString path_;
    std::vector<HistoryRow> rows_;
    std::vector<HistoryRow> unwritten_; // appended to memory while the file took no row
    std::size_t rowsInFile_ = 0;        // as last read, plus the rows appended since
    std::size_t compactedSize_ = 0;
};

// The lock file beside the history file `path`: "history.csv.lock".
QString historyLockPath(const QString& path);
