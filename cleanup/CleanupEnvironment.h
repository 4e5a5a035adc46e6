// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class Clock;

// How long each external tool may run before it and its children are killed (runTool). Each is
// well beyond what the tool takes on a large account; past it the tool is taken as hung. The
// Apple tasks' tools have theirs in apple/AppleEnvironment.h.
struct ToolLimits {
    // gio emptying the Trash on the other mounts, which it runs only once the bounded removal has
    // left the home's Trash empty; past the limit gio is killed, and only the home's Trash is emptied.
    std::chrono::milliseconds trashEmpty{std::chrono::minutes(2)};
};

// What the cleanup tasks and finders are given instead of reaching for the machine directly:
// the home folder, the absolute paths of the tools they start and their time limits, and the
// clock. standard() is this machine; tests copy it and replace parts.
struct CleanupEnvironment {
    QString home;
    QString gio = QStringLiteral("/usr/bin/gio");
    ToolLimits limits;
    std::shared_ptr<const Clock> clock;
    // Where the package tools were told to keep their caches (npm_config_cache, CARGO_HOME,
    // GRADLE_USER_HOME), as the program's environment has them; empty when unset.
    QString npmCache;
    QString cargoHome;
    QString gradleUserHome;
    // The XDG base folders as the program's environment has them (XDG_CACHE_HOME, XDG_DATA_HOME,
    // XDG_CONFIG_HOME, XDG_STATE_HOME); empty when unset. Only an absolute one counts; otherwise
    // its default in the home is used.
    QString cacheHome;
    QString dataHome;
    QString configHome;
    QString stateHome;

    // `relative` (a path below the home folder) as an absolute path; empty when there is no
    // absolute home folder.
    QString path(const QString& relative) const;

    // App-Caches' folder: XDG_CACHE_HOME, else ~/.cache.
    QString cacheFolder() const;
    // The Trash of the home: XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    QString trashFolder() const;
    // The user's own folders, read afresh from user-dirs.dirs (UserFolders.h).
    QStringList userFolders() const;
    // The folders of settings and data, never a cache: the XDG config, data and state folders
    // (as set, and their defaults), ~/.local, ~/.ssh, ~/.gnupg and ~/.pki.
    QStringList settingsFolders() const;

    // The real home folder, tools and clock; made once, safe against simultaneous first use.
    static const CleanupEnvironment& standard();
};
