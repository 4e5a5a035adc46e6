// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderTask.h"

// Builds tasks that measure or empty one folder, and turns the result of a removal into an
// outcome. Both lambdas of a task come through here, so the protected folders are worked out
// afresh each time, and the descriptor and walk bounds come from the same reading. If that reading
// fails, the folder counts as refused.
OpenTaskFolder openTaskFolder(const QString& folder, const CleanupEnvironment& env, FolderUse use) {
    OpenTaskFolder open;
    const auto protectedFolders = ProtectedFolders::of(env);
    if (!protectedFolders) {
        open.refused = true;
        return open;
    }
    open.fd = openTaskFolder(folder, *protectedFolders, use, &open.refused);
    // Filled in even when no descriptor came back, so callers test `fd` first.
    open.bounds = protectedFolders->walkBounds();
    return open;
}

TaskOutcome removalOutcome(std::int64_t notRemoved, const CancelToken& cancel) {
    if (cancel.cancelled())
        return TaskOutcome::failed(QStringLiteral("cancelled"));
    return TaskOutcome::partlyDone(notRemoved);
}

TaskOutcome removalOutcome(const RemovalCount& count, const CancelToken& cancel) {
    if (cancel.cancelled())
        return TaskOutcome::failed(QStringLiteral("cancelled"));
    // Tested after the token, so a cancelled removal is reported as cancelled even if the folder
    // was not listed either.
    if (!count.listed)
        return TaskOutcome::failed(QStringLiteral("the folder could not be read"));
    return TaskOutcome::partlyDone(count.notRemoved, count.skipped);
}

TaskOutcome refusedOutcome() {
    return TaskOutcome::failed(QStringLiteral("refused: not the user's cache to empty"));
}

CleanupTask folderTask(QString title, QString detail, bool defaultOn, const QString& folder,
                       const CleanupEnvironment& env, FolderUse use) {
    CleanupTask task;
    task.title = std::move(title);
    task.detail = std::move(detail);
    task.defaultOn = defaultOn;
    // Captured by value, since the task outlives this call and its reference parameters.
    task.measure = [folder, env, use](const CancelToken& cancel) -> std::optional<std::int64_t> {
        const OpenTaskFolder open = openTaskFolder(folder, env, use);
        if (!open.fd)
            return open.refused ? std::nullopt : std::optional<std::int64_t>(0);
        return allocatedBytesBelow(open.fd.get(), open.bounds, cancel);
    };
    // A missing folder has nothing to remove: done. A refused one is named in the report.
    task.run = [folder, env, use](const CancelToken& cancel) {
        const OpenTaskFolder open = openTaskFolder(folder, env, use);
        if (!open.fd)
            return open.refused ? refusedOutcome() : TaskOutcome::done();
        // The removal runs as an argument, so the token is read again only after the walk has
        // ended.
        return removalOutcome(removeEverythingBelow(open.fd.get(), open.bounds, cancel), cancel);
    };
    return task;
}
