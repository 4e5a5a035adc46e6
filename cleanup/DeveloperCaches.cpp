// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DeveloperCaches.h"

#include "CleanupLocations.h"
#include "FolderTask.h"
#include "ProtectedFolders.h"
#include "Text.h"
#include "TreeWalk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The folder a tool's variable names: empty when unset or not absolute (the tool would resolve a
// relative one against whatever folder it was started in). Trailing slashes go; ".." and
// symlinks stay for the kernel to resolve, so the checks judge the folder they really lead to.
QString namedFolder(const QString& value) {
    if (!value.startsWith(QLatin1Char('/')))
        return {};
    QString folder = value;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString below(const QString& folder, const char* relative) {
    const QString name = QString::fromUtf8(relative);
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

struct Tool {
    QString folder;
    std::vector<const char*> caches; // below the tool's folder
};

QString toolFolder(const CleanupEnvironment& env, const QString& variable, const char* inHome) {
    const QString moved = namedFolder(variable);
    return moved.isEmpty() ? env.path(QString::fromUtf8(inHome)) : moved;
}

} // namespace

QStringList developerCacheFolders(const CleanupEnvironment& env) {
    const auto protectedFolders = ProtectedFolders::of(env);
    if (!protectedFolders)
        return {};
    const Tool tools[] = {
        {toolFolder(env, env.npmCache, cleanupLocations.npmCache), {"_cacache"}},
        {toolFolder(env, env.cargoHome, cleanupLocations.cargoHome),
         {"registry/cache", "registry/src", "git/checkouts"}},
        {toolFolder(env, env.gradleUserHome, cleanupLocations.gradleUserHome), {"caches"}},
    };
    QStringList folders;
    std::vector<std::pair<dev_t, ino_t>> seen; // one folder reached twice is counted once
    for (const Tool& tool : tools) {
        if (!openTaskFolder(tool.folder, *protectedFolders, FolderUse::toolFolder))
            continue;
        for (const char* cache : tool.caches) {
            const QString folder = below(tool.folder, cache);
            const UniqueFd fd = openTaskFolder(folder, *protectedFolders);
            if (!fd)
                continue;
            struct stat st {};
            const bool known = fstat(fd.get(), &st) == 0;
            const std::pair id{st.st_dev, st.st_ino};
            if (!known || std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
            folders.append(folder);
        }
    }
    return folders;
}

std::optional<CleanupTask> developerCachesTask(const CleanupEnvironment& env) {
    const QStringList folders = developerCacheFolders(env);
    if (folders.isEmpty())
        return std::nullopt;
    CleanupTask task;
    task.title = L("Entwickler-Caches");
    task.detail = L("Heruntergeladene Pakete von npm, Cargo und Gradle. Werden beim nächsten Build neu geladen.");
    // Not ticked: refilling needs the network, and offline builds fail until then.
    task.defaultOn = false;
    // The check is made again on every call, on the descriptor that is walked: a folder swapped
    // for a link to the home or a user folder since the catalogue was built is skipped, not emptied.
    task.measure = [folders, env](const CancelToken& cancel) -> std::optional<std::int64_t> {
        const auto protectedFolders = ProtectedFolders::of(env);
        if (!protectedFolders)
            return std::nullopt;
        std::optional<std::int64_t> total;
        for (const QString& folder : folders) {
            const UniqueFd fd = openTaskFolder(folder, *protectedFolders);
            if (!fd)
                continue;
            const auto size = allocatedBytesBelow(fd.get(), protectedFolders->walkBounds(), cancel);
            if (size)
                total = total.value_or(0) + *size;
        }
        return total;
    };
    task.run = [folders, env](const CancelToken& cancel) {
        const auto protectedFolders = ProtectedFolders::of(env);
        if (!protectedFolders)
            return refusedOutcome();
        TaskOutcome outcome;
        for (const QString& folder : folders) {
            bool refused = false;
            if (const UniqueFd fd = openTaskFolder(folder, *protectedFolders, FolderUse::named, &refused))
                outcome +=
                    removalOutcome(removeEverythingBelow(fd.get(), protectedFolders->walkBounds(), cancel), cancel);
            else if (refused)
                outcome += refusedOutcome();
        }
        return outcome;
    };
    return task;
}
