// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Mounts.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Far more than the mounts of any desktop; a larger table is read only this far.
constexpr qint64 kMostBytes = 4 * 1024 * 1024;

// A mountinfo field with its octal escapes (\040 for a blank, \134 for a backslash) undone.
QByteArray unescaped(const QByteArray& field) {
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                plain += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        plain += field[i];
    }
    return plain;
}

std::optional<FolderIdentity> identityAt(int parent, const char* name, int flags) {
    struct statx sx {};
    if (statx(parent, name, flags | AT_STATX_DONT_SYNC, STATX_INO | STATX_UID | STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_INO) && (sx.stx_mask & STATX_UID)) {
        FolderIdentity id;
        id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id.ino = sx.stx_ino;
        id.uid = sx.stx_uid;
        id.knowsMount = (sx.stx_mask & STATX_MNT_ID) != 0;
        id.mount = sx.stx_mnt_id;
        return id;
    }
    struct stat st {};
    if (fstatat(parent, name, &st, flags) != 0)
        return std::nullopt;
    FolderIdentity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.uid = st.st_uid;
    return id;
}

// The identity of the folder a mount point path shows now, without starting an automount.
std::optional<FolderIdentity> identityOfPath(const QByteArray& path) {
    return identityAt(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT);
}

} // namespace

std::optional<FolderIdentity> identityOf(int fd) {
    return identityAt(fd, "", AT_EMPTY_PATH);
}

MountTable MountTable::read() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text;
    while (text.size() < kMostBytes) {
        const QByteArray chunk = file.read(64 * 1024); // a proc file: read until it ends
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    return fromText(text);
}

MountTable MountTable::fromText(const QByteArray& text) {
    MountTable table;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        MountEntry entry;
        bool idOk = false;
        entry.id = fields[0].toULongLong(&idOk);
        const QList<QByteArray> numbers = fields[2].split(':');
        bool majorOk = false;
        bool minorOk = false;
        if (!idOk || numbers.size() != 2)
            continue;
        const unsigned major = numbers[0].toUInt(&majorOk);
        const unsigned minor = numbers[1].toUInt(&minorOk);
        if (!majorOk || !minorOk)
            continue;
        entry.dev = makedev(major, minor);
        entry.root = unescaped(fields[3]);
        entry.mountPoint = unescaped(fields[4]);
        table.entries_.push_back(std::move(entry));
    }
    return table;
}

std::optional<MountEntry> MountTable::mountAt(int fd) const {
    const auto self = identityOf(fd);
    if (!self)
        return std::nullopt;
    if (self->knowsMount) {
        const UniqueFd parentFd(openAtRetrying(fd, "..", O_PATH | O_DIRECTORY));
        const auto parent = parentFd ? identityOf(parentFd.get()) : std::nullopt;
        // Below the root of its mount, ".." is in the same mount; at the root it is the folder
        // the mount sits in (or, at "/", the folder itself).
        if (parent && parent->knowsMount && parent->mount == self->mount && parent->id() != self->id())
            return std::nullopt;
        for (const MountEntry& entry : entries_) {
            if (entry.id == self->mount)
                return entry;
        }
        return std::nullopt;
    }
    // Without mount ids: a mount whose mount point shows this very folder.
    for (const MountEntry& entry : entries_) {
        if (entry.dev != self->dev)
            continue;
        const auto shown = identityOfPath(entry.mountPoint);
        if (shown && shown->id() == self->id())
            return entry;
    }
    return std::nullopt;
}

UniqueFd MountTable::bindSourceOf(int fd, bool* bind) const {
    *bind = false;
    const auto mount = mountAt(fd);
    if (!mount || mount->root == "/")
        return {};
    *bind = true;
    const auto self = identityOf(fd);
    if (!self)
        return {};
    for (const MountEntry& other : entries_) {
        if (other.dev != mount->dev || other.id == mount->id)
            continue;
        QByteArray rest;
        if (other.root == "/")
            rest = mount->root;
        else if (mount->root == other.root)
            rest.clear();
        else if (mount->root.startsWith(other.root + '/'))
            rest = mount->root.mid(other.root.size());
        else
            continue;
        const QByteArray path = other.mountPoint == "/" ? rest : other.mountPoint + rest;
        UniqueFd source(openAtRetrying(AT_FDCWD, path.isEmpty() ? "/" : path.constData(), O_PATH | O_DIRECTORY));
        if (!source)
            continue;
        const auto found = identityOf(source.get());
        // The same folder, seen through another mount than the bind mount itself.
        if (found && found->id() == self->id() && !(found->knowsMount && found->mount == mount->id))
            return source;
    }
    return {};
}

std::vector<std::pair<dev_t, ino_t>> MountTable::mountRootsOn(dev_t dev) const {
    std::vector<std::pair<dev_t, ino_t>> roots;
    for (const MountEntry& entry : entries_) {
        if (entry.dev != dev)
            continue;
        if (const auto shown = identityOfPath(entry.mountPoint); shown && shown->dev == dev)
            roots.push_back(shown->id());
    }
    return roots;
}
