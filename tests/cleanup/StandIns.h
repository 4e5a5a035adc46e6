// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Stand-ins for the cleanup tests: tool scripts that are real child processes, cloud-drive item
// states served from a table, an evictor that records, a fixed clock, and small tree helpers.

#include "Clock.h"
#include "CloudDrive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

// Writes `content` to `path`, creating the folders above it.
inline bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// An executable shell script at `path`: it writes its arguments one per line to `path`.args,
// runs `body` and exits with `status`.
inline bool writeTool(const QString& path, const QByteArray& body, int status = 0) {
    const QByteArray script =
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + body + "\nexit " + QByteArray::number(status) + "\n";
    if (!writeFile(path, script))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The arguments the tool at `path` was last started with; empty list when it never ran.
inline QStringList toolArguments(const QString& path) {
    QFile file(path + QStringLiteral(".args"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

inline bool toolRan(const QString& path) {
    return QFile::exists(path + QStringLiteral(".args"));
}

// Every path below `folder`, hidden ones included, symlinks not followed, sorted.
inline QStringList treeOf(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

// Item states from a table keyed by absolute path; counts the questions.
class TableItemStates final : public ItemStates {
public:
    std::optional<ItemState> state(const QString& path) const override {
        std::lock_guard lock(mutex_);
        ++questions_;
        const auto it = table_.constFind(path);
        if (it == table_.constEnd())
            return std::nullopt;
        return *it;
    }
    void set(const QString& path, const ItemState& state) {
        std::lock_guard lock(mutex_);
        table_.insert(path, state);
    }
    void remove(const QString& path) {
        std::lock_guard lock(mutex_);
        table_.remove(path);
    }
    int questions() const {
        std::lock_guard lock(mutex_);
        return questions_;
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, ItemState> table_;
    mutable int questions_ = 0;
};

// Records what it is asked to evict; refuses the paths in `refused`.
class RecordingEvictor final : public Evictor {
public:
    bool evict(const QString& path) override {
        std::lock_guard lock(mutex_);
        asked_.append(path);
        return !refused_.contains(path);
    }
    void refuse(const QString& path) {
        std::lock_guard lock(mutex_);
        refused_.insert(path);
    }
    QStringList asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    QStringList asked_;
    QSet<QString> refused_;
};

// A clock that always tells the same time; counts how often it is read.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime time) : time_(std::move(time)) {}
    QDateTime now() const override {
        std::lock_guard lock(mutex_);
        ++reads_;
        return time_;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    mutable std::mutex mutex_;
    QDateTime time_;
    mutable int reads_ = 0;
};

// A state that passes every test of the cloud-drive scan: an uploaded, current regular file last
// used long before `now`.
inline ItemState oldUploadedFile(const QDateTime& now, std::int64_t size = 4096) {
    ItemState state;
    state.isRegularFile = true;
    state.downloadingStatus = DownloadingStatus::current;
    state.isUploaded = true;
    state.accessDate = now.addDays(-400);
    state.modificationDate = now.addDays(-500);
    state.allocatedSize = size;
    return state;
}
