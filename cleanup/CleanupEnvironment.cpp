// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupEnvironment.h"

#include "CleanupLocations.h"
#include "Clock.h"
#include "Home.h"
#include "TrashFolders.h"
#include "UserFolders.h"

#include <QFile>
#include <QProcessEnvironment>

namespace {

// npm takes its variables in any case and prefers the lower-case spelling.
QString npmCacheVariable() {
    const QString name = QStringLiteral("npm_config_cache");
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Presence decides, not content: a lower-case variable that is set but empty still wins, and
    // no other spelling is looked at.
    if (system.contains(name))
        return system.value(name);
    const QStringList keys = system.keys();
    // Reached only without the lower-case name; NPM_CONFIG_CACHE matches here, and of several
    // spellings the first that keys() lists is taken.
    for (const QString& key : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return system.value(key);
    }
    return {};
}

} // namespace

QString CleanupEnvironment::path(const QString& relative) const {
    // Without a home folder there is nowhere to look; an empty path is absent to every task,
    // where appending to nothing would name a folder at the root.
    if (!home.startsWith(QLatin1Char('/')))
        return {};
    // Both "/home/a" and "/home/a/" turn ".npm" into "/home/a/.npm", with no doubled slash.
    if (home.endsWith(QLatin1Char('/')))
        return home + relative;
    return home + QLatin1Char('/') + relative;
}

namespace {

// An empty or relative value gives way to the fallback, which is itself empty when path() found no
// absolute home.
QString absoluteOr(const QString& value, const QString& fallback) {
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

} // namespace

QString CleanupEnvironment::cacheFolder() const {
    return absoluteOr(cacheHome, path(QString::fromUtf8(cleanupLocations.caches)));
}

QString CleanupEnvironment::trashFolder() const {
    return homeTrashFolder(home, dataHome);
}

QStringList CleanupEnvironment::userFolders() const {
    // The leading :: reaches the free function; inside this member the plain name would find the
    // member itself, which takes no arguments.
    return ::userFolders(home, configHome);
}

QStringList CleanupEnvironment::settingsFolders() const {
    // Past this check path() cannot return an empty string, so the list never holds one.
    if (!home.startsWith(QLatin1Char('/')))
        return {};
    QStringList folders;
    // A folder set to its own default, such as XDG_CONFIG_HOME=/home/a/.config, appears twice in
    // the list.
    for (const QString& set : {configHome, dataHome, stateHome}) {
        if (set.startsWith(QLatin1Char('/')))
            folders << set;
    }
    for (const char* name : {".config", ".local/share", ".local/state", ".local", ".ssh", ".gnupg", ".pki"})
        folders << path(QString::fromUtf8(name));
    return folders;
}

const CleanupEnvironment& CleanupEnvironment::standard() {
    // The variables are read on the first call only; a later change to the process environment
    // does not show here.
    static const CleanupEnvironment environment = [] {
        CleanupEnvironment e;
        e.home = homeFolder();
        e.clock = std::make_shared<SystemClock>();
        e.npmCache = npmCacheVariable();
        e.cargoHome = QFile::decodeName(qgetenv("CARGO_HOME"));
        e.gradleUserHome = QFile::decodeName(qgetenv("GRADLE_USER_HOME"));
        e.cacheHome = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
        e.dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
        e.configHome = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
        e.stateHome = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
        return e;
    }();
    return environment;
}
