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

// Reads the history file at `path` (its last 16 MiB at most) into `rows`, and writes nothing: for
// readers such as the status command. A missing file is an empty history. Returns 0 or the errno.
int readHistory(const QString& path, std::vector<HistoryRow>* rows);

// The history file and its rows in memory, kept together. The file is for other tools and
// hand edits too: rows are read as parseHistory reads them, and what is not ours is not an
// error. Main thread only.
class History {
public:
    explicit History(QString path = historyFilePath());

    // Reads the file (its last 16 MiB at most); a missing or unreadable file is an empty
    // history. Compacts when the file holds a day's worth of rows more than it needs. Returns 0
    // or the errno of the read.
    int load(std::int64_t now);

    // Appends one row to the file and to the rows in memory. The line goes in one write to the
    // end of the file; when the write falls short (a full disk) the file is cut back to its old
    // length, so nothing partial stays, and the row is kept in memory only: the next check
    // writes its own row again. Makes the folder when it is missing. Every day's worth of rows
    // the file is compacted, whole or not at all. Returns 0 or the errno of the failed step.
    int append(const HistoryRow& row);

    // The rows in time order: the file's, as last read and compacted, and those appended since.
    const std::vector<HistoryRow>& rows() const { return rows_; }
    const QString& path() const { return path_; }

    // Rows appended beyond the compacted size before the file is compacted again: a day at the
    // default interval of five minutes.
    static constexpr std::size_t kCompactionSlack = 288;

private:
    int writeRow(const HistoryRow& row) const;
    void compactIfDue(std::int64_t now);

    QString path_;
    std::vector<HistoryRow> rows_;
    std::size_t compactedSize_ = 0;
};
