// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderGrowth.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace {

// Compares two folder snapshots and names the folders behind the growth, preferring a deep folder
// over the parents that grew only because of it. growthReport() is the way in: it takes the last
// snapshot as the newest, has comparisonBase() choose an older one and passes both to
// folderGrowth(). The base is a pointer into the caller's span, so the snapshots must outlive its
// use.
constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kSmallest = 1'000'000;
constexpr double kExplains = 0.9;

// The home, an empty path, has depth 0, "a" has 1 and "a/b" has 2.
int depthOf(const QByteArray& path) {
    return path.isEmpty() ? 0 : static_cast<int>(path.count('/')) + 1;
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

} // namespace

std::vector<FolderGrowth> folderGrowth(const FolderSnapshot& before, const FolderSnapshot& after, std::size_t limit) {
    QHash<QByteArray, std::int64_t> then;
    // Only a lookup table: a folder that is gone from the newer snapshot is never listed.
    for (const FolderSize& folder : before.folders)
        then.insert(folder.path, folder.bytes);
    struct Entry {
        const FolderSize* folder;
        std::int64_t change;
        int depth;
    };
    std::vector<Entry> entries;
    entries.reserve(after.folders.size());
    QHash<QByteArray, std::int64_t> change;
    for (const FolderSize& folder : after.folders) {
        const std::int64_t grown = folder.bytes - then.value(folder.path, 0);
        entries.push_back({&folder, grown, depthOf(folder.path)});
        change.insert(folder.path, grown);
    }
    // The largest growth of any folder inside each one, from the deepest up.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
    QHash<QByteArray, std::int64_t> inside;
    for (const Entry& entry : entries) {
        // The home is its own parent by parentOf(), so without this it would count as explaining
        // its own growth and never be listed.
        if (entry.depth == 0)
            continue;
        // Passes up the larger of the folder's own growth and the best below it, so growth deep
        // inside a folder that shrank still reaches the ancestors. Deepest first means the value
        // below is final when read.
        const std::int64_t best = std::max(entry.change, inside.value(entry.folder->path, 0));
        std::int64_t& parent = inside[parentOf(entry.folder->path)];
        parent = std::max(parent, best);
    }
    std::vector<FolderGrowth> grown;
    for (const Entry& entry : entries) {
        if (entry.change < kSmallest)
            continue;
        // If "a" grew by 100 MB and "a/b" by 95 MB, 95 reaches nine tenths of 100, so "a" is
        // skipped and "a/b" stands for it.
        if (static_cast<double>(inside.value(entry.folder->path, 0)) >= kExplains * static_cast<double>(entry.change))
            continue;
        grown.push_back({entry.folder->path, entry.folder->bytes, entry.change});
    }
    std::stable_sort(grown.begin(), grown.end(), [](const FolderGrowth& a, const FolderGrowth& b) {
        if (a.change != b.change)
            return a.change > b.change;
        return depthOf(a.path) > depthOf(b.path);
    });
    if (grown.size() > limit)
        grown.resize(limit);
    return grown;
}

const FolderSnapshot* comparisonBase(std::span<const FolderSnapshot> snapshots) {
    if (snapshots.size() < 2)
        return nullptr;
    const std::int64_t wanted = snapshots.back().time - kDay;
    const FolderSnapshot* best = nullptr;
    for (std::size_t i = 0; i + 1 < snapshots.size(); ++i) {
        if (snapshots[i].time >= snapshots.back().time)
            continue;
        // On equal distance the earlier element stays, because the comparison is strict.
        if (!best || std::llabs(snapshots[i].time - wanted) < std::llabs(best->time - wanted))
            best = &snapshots[i];
    }
    return best;
}

GrowthReport growthReport(std::span<const FolderSnapshot> snapshots, std::size_t limit) {
    GrowthReport report;
    if (snapshots.empty())
        return report;
    report.newest = snapshots.back().time;
    const FolderSnapshot* base = comparisonBase(snapshots);
    if (!base)
        return report;
    report.compared = true;
    report.since = base->time;
    report.folders = folderGrowth(*base, snapshots.back(), limit);
    return report;
}
