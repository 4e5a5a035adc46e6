// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderTask.h"

#include "ProtectedFolders.h"
#include "TreeWalk.h"

// Builds tasks whose measure and run each open the folder anew through the protection check, then
// walk that same descriptor, so no descriptor is held between the two.
UniqueFd openTaskFolder(const QString& folder, const CleanupEnvironment& env) {
    const auto protectedFolders = ProtectedFolders::of(env);
    // Without a known way up from the home nothing can be checked, so every folder is refused.
    return protectedFolders ? openTaskFolder(folder, *protectedFolders) : UniqueFd();
}

TaskOutcome removalOutcome(std::int64_t notRemoved, const CancelToken& cancel) {
    // Tested before the count: a cancelled walk may have left 0 failures simply because it stopped
    // early.
    if (cancel.cancelled())
        return TaskOutcome::failed(QStringLiteral("cancelled"));
    return TaskOutcome::partlyDone(notRemoved);
}

CleanupTask folderTask(QString title, QString detail, bool defaultOn, const QString& folder,
                       const CleanupEnvironment& env) {
    CleanupTask task;
    task.title = std::move(title);
    task.detail = std::move(detail);
    task.defaultOn = defaultOn;
    task.measure = [folder, env](const CancelToken& cancel) -> std::optional<std::int64_t> {
        const UniqueFd fd = openTaskFolder(folder, env);
        if (!fd)
            return std::nullopt;
        // A cancel after the top folder was listed yields the bytes counted so far, not absent.
        return allocatedBytesBelow(fd.get(), cancel);
    };
    // A folder that is missing or refused has nothing of ours to remove: done.
    task.run = [folder, env](const CancelToken& cancel) {
        const UniqueFd fd = openTaskFolder(folder, env);
        if (!fd)
            return TaskOutcome::done();
        return removalOutcome(removeEverythingBelow(fd.get(), cancel), cancel);
    };
    return task;
}
