#pragma once

#include <QString>

#include <memory>

class Clock;
class Evictor;
class ItemStates;

// What the cleanup tasks and finders are given instead of reaching for the machine directly:
// the home folder, the absolute paths of the tools they start, the cloud-drive item states and
// eviction, and the clock. standard() is this machine; tests copy it and replace parts.
struct CleanupEnvironment {
    QString home;
    QString xcrun = QStringLiteral("/usr/bin/xcrun");
    QString brctl = QStringLiteral("/usr/bin/brctl");
    QString gio = QStringLiteral("/usr/bin/gio");
    std::shared_ptr<const ItemStates> itemStates;
    std::shared_ptr<Evictor> evictor;
    std::shared_ptr<const Clock> clock;
    // Where the package tools were told to keep their caches (npm_config_cache, CARGO_HOME,
    // GRADLE_USER_HOME), as the program's environment has them; empty when unset.
    QString npmCache;
    QString cargoHome;
    QString gradleUserHome;

    // `relative` (a path below the home folder) as an absolute path; empty when there is no
    // absolute home folder.
    QString path(const QString& relative) const;

    // The real home folder, tools, item states and clock; made once, safe against simultaneous
    // first use.
    static const CleanupEnvironment& standard();
};
