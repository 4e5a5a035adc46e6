#include "CleanupEnvironment.h"

#include "CloudDrive.h"
#include "FileSystem.h"
#include "platform/Clock.h"

QString CleanupEnvironment::path(const QString& relative) const {
    // Without a home folder there is nowhere to look; an empty path is absent to every task,
    // where appending to nothing would name a folder at the root.
    if (!home.startsWith(QLatin1Char('/')))
        return {};
    if (home.endsWith(QLatin1Char('/')))
        return home + relative;
    return home + QLatin1Char('/') + relative;
}

const CleanupEnvironment& CleanupEnvironment::standard() {
    static const CleanupEnvironment environment = [] {
        CleanupEnvironment e;
        e.home = ::home();
        e.itemStates = std::make_shared<NoItemStates>();
        e.evictor = std::make_shared<NoEviction>();
        e.clock = std::make_shared<SystemClock>();
        return e;
    }();
    return environment;
}
