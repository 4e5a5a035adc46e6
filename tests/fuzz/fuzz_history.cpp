// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the reader of the history file, which other tools and hand edits write
// too. Besides not crashing, it holds the reader to its promises: rows come out in time order and
// each one stands (a positive time, free space within the total), a row written is read back as
// itself, compacting keeps rows of the text only and compacting again changes nothing, and the
// file read from disk, whole or streamed through the tiers, gives the rows the text gives.

#include "FuzzSupport.h"
#include "History.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>

namespace {

void checkRows(const std::vector<HistoryRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HistoryRow& row = rows[i];
        FUZZ_CHECK(row.time > 0 && row.freeBytes >= 0 && row.totalBytes > 0 && row.freeBytes <= row.totalBytes);
        FUZZ_CHECK(i == 0 || rows[i - 1].time <= row.time);
        FUZZ_CHECK(parseHistory(historyLine(row)) == std::vector<HistoryRow>{row});
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<HistoryRow> rows = parseHistory(text);
    checkRows(rows);
    FUZZ_CHECK(parseHistory(historyHeader() + text) == rows);

    // "Now" at the newest row, and a year later: the windows of each tier are crossed.
    const std::int64_t newest = rows.empty() ? 1 : rows.back().time;
    const std::int64_t yearLater = newest > INT64_MAX - 365 * 86400 ? INT64_MAX : newest + 365 * 86400;
    for (const std::int64_t now : {newest, yearLater}) {
        const std::vector<HistoryRow> kept = compactHistory(rows, now);
        checkRows(kept);
        for (const HistoryRow& row : kept) {
            FUZZ_CHECK(row.time <= now);
            FUZZ_CHECK(std::any_of(rows.begin(), rows.end(), [&row](const HistoryRow& r) {
                return r.time == row.time && r.freeBytes == row.freeBytes && r.totalBytes == row.totalBytes;
            }));
        }
        FUZZ_CHECK(compactHistory(kept, now) == kept);
    }

    const QString path = scratchFolder() + QStringLiteral("/history.csv");
    writeInput(path, text);
    std::vector<HistoryRow> read;
    FUZZ_CHECK(readHistory(path, &read) == 0);
    FUZZ_CHECK(read == rows);
    // Streamed through the tiers, the file gives what compacting its rows gives.
    std::vector<HistoryRow> streamed;
    std::size_t rowsRead = 0;
    FUZZ_CHECK(readHistory(path, newest, &streamed, false, &rowsRead) == 0);
    FUZZ_CHECK(rowsRead == rows.size());
    FUZZ_CHECK(streamed == compactHistory(rows, newest));
    History history(path);
    FUZZ_CHECK(history.load(newest) == 0);
    checkRows(history.rows());
    return 0;
}
