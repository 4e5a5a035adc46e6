#include "Catalogue.h"

#include "CloudDrive.h"
#include "DeveloperCaches.h"
#include "FileSystem.h"
#include "ProtectedFolders.h"
#include "RunTool.h"
#include "Simulators.h"
#include "Text.h"
#include "Trash.h"
#include "TreeWalk.h"

#include <mutex>
#include <numeric>

#include <unistd.h>

namespace {

// The cloud-drive task's candidates from its last measure, shared by its two callbacks. `busy` is
// held for a whole measure and a whole run, so that they never overlap: a run that starts while
// a measure is under way waits for that measure and evicts what it found.
struct Found {
    std::mutex busy;
    std::optional<std::vector<ICloudCandidate>> items;
};

// Whether `name` names an entry directly inside a folder: the tool's output must not lead the
// measure into another folder.
bool isOneComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString location(const CleanupEnvironment& env, const char* relative) {
    return env.path(QString::fromUtf8(relative));
}

// Opens `folder` for a walk unless it is one of the user's own folders or holds one (a cache
// folder made a link to the home or to ~/Pictures by hand, say): such a folder is neither
// measured nor emptied. The user's folders are read again at each call, and the check is made
// on the descriptor that is then walked, so a link swapped in later cannot redirect it.
UniqueFd openTaskFolder(const QString& folder, const CleanupEnvironment& env) {
    const auto protectedFolders = ProtectedFolders::of(env);
    return protectedFolders ? openTaskFolder(folder, *protectedFolders) : UniqueFd();
}

// A task that measures and empties one folder.
CleanupTask folderTask(QString title, QString detail, bool defaultOn, const QString& folder,
                       const CleanupEnvironment& env) {
    CleanupTask task;
    task.title = std::move(title);
    task.detail = std::move(detail);
    task.defaultOn = defaultOn;
    task.measure = [folder, env]() -> std::optional<std::int64_t> {
        const UniqueFd fd = openTaskFolder(folder, env);
        if (!fd)
            return std::nullopt;
        return allocatedBytesBelow(fd.get());
    };
    task.run = [folder, env] {
        const UniqueFd fd = openTaskFolder(folder, env);
        if (!fd)
            return;
        removeEverythingBelow(fd.get());
    };
    return task;
}

CleanupTask simulatorTask(const CleanupEnvironment& env) {
    CleanupTask task;
    task.title = L("Nicht mehr nutzbare Simulatoren");
    task.detail = L("iOS-Simulatoren, deren iOS-Version nicht mehr installiert ist.");
    task.defaultOn = true;
    task.measure = [env]() -> std::optional<std::int64_t> {
        const QString devices = simulatorDevices(env);
        const auto protectedFolders = ProtectedFolders::of(env);
        std::int64_t total = 0;
        for (const QString& udid : unavailableSimulators(env)) {
            if (!isOneComponent(udid) || !protectedFolders)
                continue;
            if (const UniqueFd fd = openTaskFolder(devices + QLatin1Char('/') + udid, *protectedFolders))
                total += allocatedBytesBelow(fd.get()).value_or(0);
        }
        return total;
    };
    task.run = [env] {
        runTool(env.xcrun, {QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable")},
                env.limits.simulatorDelete);
    };
    return task;
}

CleanupTask iCloudTask(const CleanupEnvironment& env) {
    CleanupTask task;
    task.title = L("iCloud-Drive-Dateien auslagern");
    task.detail =
        L("Lokale Kopien von Dateien, die seit %d Tagen nicht geöffnet wurden. Sie bleiben in iCloud und werden "
          "beim Öffnen wieder geladen.")(iCloudAgeDays);
    task.isICloud = true;
    auto found = std::make_shared<Found>();
    task.measure = [env, found]() -> std::optional<std::int64_t> {
        std::lock_guard lock(found->busy);
        if (!openTaskFolder(iCloudRoot(env), env))
            return std::int64_t{0};
        found->items = iCloudCandidates(env);
        return std::accumulate(found->items->begin(), found->items->end(), std::int64_t{0},
                               [](std::int64_t sum, const ICloudCandidate& c) { return sum + c.size; });
    };
    task.run = [env, found] {
        std::lock_guard lock(found->busy);
        if (!openTaskFolder(iCloudRoot(env), env))
            return;
        const std::vector<ICloudCandidate> items = found->items ? *found->items : iCloudCandidates(env);
        for (const ICloudCandidate& item : items) {
            const QString path = item.url.toLocalFile();
            if (!env.evictor->evict(path))
                runTool(env.brctl, {QStringLiteral("evict"), path}, env.limits.evictItem);
        }
    };
    return task;
}

CleanupTask trashTask(const CleanupEnvironment& env) {
    CleanupTask task;
    task.title = L("Papierkorb leeren");
    task.detail = L("Löscht die Dateien im Papierkorb endgültig.");
    task.permanent = true;
    // Neither gio nor the direct removal is asked to empty a Trash that is one of the user's own
    // folders or holds one.
    task.measure = [trash = env.trashFolder(), env]() -> std::optional<std::int64_t> {
        const UniqueFd fd = openTaskFolder(trash, env);
        if (!fd)
            return std::nullopt;
        return allocatedBytesBelow(fd.get());
    };
    task.run = [trash = env.trashFolder(), env] {
        const UniqueFd fd = openTaskFolder(trash, env);
        if (!fd)
            return;
        emptyTrash(fd.get(), env.gio, env.limits.trashEmpty);
    };
    return task;
}

} // namespace

std::vector<CleanupTask> makeCleanupTasks(const CleanupEnvironment& env) {
    std::vector<CleanupTask> tasks;
    tasks.push_back(folderTask(L("App-Caches"),
                               L("Zwischenspeicher von Programmen. Sie werden bei Bedarf neu angelegt."), true,
                               env.cacheFolder(), env));
    tasks.push_back(folderTask(L("Protokolldateien"), L("Alte Log-Dateien von Programmen."), true,
                               location(env, cleanupLocations.logs), env));
    if (auto developerCaches = developerCachesTask(env))
        tasks.push_back(std::move(*developerCaches));

    const QString buildData = location(env, cleanupLocations.buildData);
    if (fm().exists(buildData))
        tasks.push_back(folderTask(L("Xcode-Build-Daten"),
                                   L("Zwischenergebnisse von Xcode-Builds. Der nächste Build dauert etwas länger."),
                                   true, buildData, env));
    if (fm().exists(simulatorDevices(env)))
        tasks.push_back(simulatorTask(env));

    const QString deviceSupport = location(env, cleanupLocations.deviceSupport);
    if (fm().exists(deviceSupport))
        tasks.push_back(folderTask(L("iOS-Geräte-Support"),
                                   L("Symboldateien für angeschlossene iPhones/iPads. Xcode legt sie beim nächsten "
                                     "Anschließen neu an (dauert einige Minuten)."),
                                   false, deviceSupport, env));
    if (fm().exists(iCloudRoot(env)))
        tasks.push_back(iCloudTask(env));

    tasks.push_back(trashTask(env));
    return tasks;
}
