// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Catalogue.h"

#include "AppleTasks.h" // the one include of apple/
#include "DeveloperCaches.h"
#include "FolderTask.h"
#include "Text.h"
#include "Trash.h"
#include "TreeWalk.h"

namespace {

CleanupTask trashTask(const CleanupEnvironment& env) {
    CleanupTask task;
    task.title = L("Papierkorb leeren");
    task.detail = L("Löscht die Dateien im Papierkorb endgültig.");
    task.permanent = true;
    // Neither gio nor the direct removal is asked to empty a Trash that is one of the user's own
    // folders or holds one.
    task.measure = [trash = env.trashFolder(), env](const CancelToken& cancel) -> std::optional<std::int64_t> {
        const OpenTaskFolder open = openTaskFolder(trash, env);
        if (!open.fd)
            return open.refused ? std::nullopt : std::optional<std::int64_t>(0);
        return allocatedBytesBelow(open.fd.get(), open.bounds, cancel);
    };
    task.run = [trash = env.trashFolder(), env](const CancelToken& cancel) {
        const OpenTaskFolder open = openTaskFolder(trash, env);
        if (!open.fd)
            return open.refused ? refusedOutcome() : TaskOutcome::done();
        return removalOutcome(emptyTrash(open.fd.get(), env.gio, env.limits.trashEmpty, open.bounds, cancel), cancel);
    };
    return task;
}

// The rows in display order, the Apple tasks' (present only where their folders are) before the
// Trash.
std::vector<CleanupTask> catalogue(const CleanupEnvironment& env, std::vector<CleanupTask> appleRows) {
    std::vector<CleanupTask> tasks;
    tasks.push_back(folderTask(L("App-Caches"),
                               L("Zwischenspeicher von Programmen. Sie werden bei Bedarf neu angelegt."), true,
                               env.cacheFolder(), env, FolderUse::cache));
    tasks.push_back(folderTask(L("Protokolldateien"), L("Alte Log-Dateien von Programmen."), true,
                               env.path(QString::fromUtf8(cleanupLocations.logs)), env));
    if (auto developerCaches = developerCachesTask(env))
        tasks.push_back(std::move(*developerCaches));
    for (CleanupTask& task : appleRows)
        tasks.push_back(std::move(task));
    tasks.push_back(trashTask(env));
    return tasks;
}

} // namespace

std::vector<CleanupTask> makeCleanupTasks(const CleanupEnvironment& env) {
    return catalogue(env, appleTasks(env));
}

std::vector<CleanupTask> makeCleanupTasks(const CleanupEnvironment& env, const AppleEnvironment& apple) {
    return catalogue(env, appleTasks(env, apple));
}
