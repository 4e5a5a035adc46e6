// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppleTasks.h"

#include "AppleEnvironment.h"
#include "CloudDrive.h"
#include "FileSystem.h"
#include "FolderTask.h"
#include "ProtectedFolders.h"
#include "RunTool.h"
#include "Simulators.h"
#include "Text.h"
#include "TreeWalk.h"

#include <mutex>
#include <numeric>

namespace {

// The cloud-drive task's candidates from its last measure, shared by its two callbacks. `busy` is
// held for a whole measure and a whole run, so that they never overlap: a run that starts while
// a measure is under way waits for that measure and evicts what it found.
struct Found {
    std::mutex busy;
    // Absent until a measure has got past its folder check. An empty list is different: it says a
    // measure found nothing, and a run then evicts nothing instead of searching again.
    std::optional<std::vector<ICloudCandidate>> items;
};

// Whether `name` names an entry directly inside a folder: the tool's output must not lead the
// measure into another folder.
bool isOneComponent(const QString& name) {
    // A plain "A1B2" passes, while "../A1B2" fails on its slash. A NUL is refused because it would
    // end the path early once that is passed on as a C string.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The two callbacks share no state: measuring adds up the folders of the simulators the tool
// lists, while running lets the tool choose again what to delete. The sum is therefore an estimate
// if the set changes in between.
CleanupTask simulatorTask(const CleanupEnvironment& env, const AppleEnvironment& apple) {
    CleanupTask task;
    task.title = L("Nicht mehr nutzbare Simulatoren");
    task.detail = L("iOS-Simulatoren, deren iOS-Version nicht mehr installiert ist.");
    task.defaultOn = true;
    task.measure = [env, apple](const CancelToken& cancel) -> std::optional<std::int64_t> {
        const QString devices = simulatorDevices(env);
        const auto protectedFolders = ProtectedFolders::of(env);
        std::int64_t total = 0;
        for (const QString& udid : unavailableSimulators(apple)) {
            // Without the protected folders nothing is counted and the total stays 0. After a
            // cancel the remaining names are passed over, so what was added up so far is still
            // returned.
            if (!isOneComponent(udid) || !protectedFolders || cancel.cancelled())
                continue;
            // The walk leaves the descriptor open, and `fd` holds it until the walk has returned.
            // A simulator folder that cannot be opened or listed adds 0 and does not spoil the sum
            // of the others.
            if (const UniqueFd fd = openTaskFolder(devices + QLatin1Char('/') + udid, *protectedFolders))
                total += allocatedBytesBelow(fd.get(), protectedFolders->walkBounds(), cancel).value_or(0);
        }
        return total;
    };
    // The token is ignored: a deletion once begun goes on until the tool ends or its time limit is
    // reached.
    task.run = [apple](const CancelToken&) {
        QString failure;
        const auto deleted =
            runTool(apple.xcrun, {QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable")},
                    apple.limits.simulatorDelete, &failure);
        return deleted ? TaskOutcome::done() : TaskOutcome::failed(QStringLiteral("simctl delete ") + failure);
    };
    return task;
}

CleanupTask iCloudTask(const CleanupEnvironment& env, const AppleEnvironment& apple) {
    CleanupTask task;
    task.title = L("iCloud-Drive-Dateien auslagern");
    task.detail =
        L("Lokale Kopien von Dateien, die seit %d Tagen nicht geöffnet wurden. Sie bleiben in iCloud und werden "
          "beim Öffnen wieder geladen.")(iCloudAgeDays);
    task.reportNote = L("Das Auslagern aus iCloud Drive kann noch einige Minuten nachwirken.");
    // Held by both callbacks, so the list lives as long as either of them, and copies of the task
    // use the same one.
    auto found = std::make_shared<Found>();
    task.measure = [env, apple, found](const CancelToken&) -> std::optional<std::int64_t> {
        std::lock_guard lock(found->busy);
        // Opened only as a check. When it fails the measure reports 0 and leaves the list of an
        // earlier measure in place.
        if (!openTaskFolder(iCloudRoot(env), env).fd)
            return std::int64_t{0};
        found->items = iCloudCandidates(env, apple);
        return std::accumulate(found->items->begin(), found->items->end(), std::int64_t{0},
                               [](std::int64_t sum, const ICloudCandidate& c) { return sum + c.size; });
    };
    // Each copy that neither the cloud drive nor its tool would drop is one item left behind.
    task.run = [env, apple, found](const CancelToken& cancel) {
        std::lock_guard lock(found->busy);
        // With no folder to work in there is nothing to evict, which counts as done and not as
        // failed.
        if (!openTaskFolder(iCloudRoot(env), env).fd)
            return TaskOutcome::done();
        // The measured list is preferred so that the run evicts what the reported size stood for:
        // items of 10, 20 and 30 bytes were shown as 60, and those three are tried. Only a run
        // without a measure before it searches for itself.
        const std::vector<ICloudCandidate> items = found->items ? *found->items : iCloudCandidates(env, apple);
        std::int64_t kept = 0;
        for (const ICloudCandidate& item : items) {
            // Looked at between two items only, so an eviction through the tool may hold up a
            // cancel for as long as its time limit. Items not reached are not counted as kept.
            if (cancel.cancelled())
                break;
            const QString path = item.url.toLocalFile();
            // The order matters: the tool is started only when there is no evictor or it did not
            // drop the copy. Of five items, if the evictor drops three and the tool one more,
            // `kept` ends at 1.
            if (!(apple.evictor && apple.evictor->evict(path)) &&
                !runTool(apple.brctl, {QStringLiteral("evict"), path}, apple.limits.evictItem))
                ++kept;
        }
        return removalOutcome(kept, cancel);
    };
    return task;
}

} // namespace

std::vector<CleanupTask> appleTasks(const CleanupEnvironment& env) {
    // The temporary may end with this call, since the tasks capture copies of it.
    return appleTasks(env, AppleEnvironment());
}

std::vector<CleanupTask> appleTasks(const CleanupEnvironment& env, const AppleEnvironment& apple) {
    std::vector<CleanupTask> tasks;
    const QString buildData = env.path(QString::fromUtf8(appleLocations.buildData));
    // Looked up once, when the list is built: a folder that appears later gets its row only from
    // another call.
    if (pathExists(buildData))
        tasks.push_back(folderTask(L("Xcode-Build-Daten"),
                                   L("Zwischenergebnisse von Xcode-Builds. Der nächste Build dauert etwas länger."),
                                   true, buildData, env));
    if (pathExists(simulatorDevices(env)))
        tasks.push_back(simulatorTask(env, apple));

    const QString deviceSupport = env.path(QString::fromUtf8(appleLocations.deviceSupport));
    if (pathExists(deviceSupport))
        tasks.push_back(folderTask(L("iOS-Geräte-Support"),
                                   L("Symboldateien für angeschlossene iPhones/iPads. Xcode legt sie beim nächsten "
                                     "Anschließen neu an (dauert einige Minuten)."),
                                   false, deviceSupport, env));
    if (pathExists(iCloudRoot(env)))
        tasks.push_back(iCloudTask(env, apple));
    return tasks;
}
