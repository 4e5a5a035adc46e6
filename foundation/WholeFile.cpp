// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WholeFile.h"

#include "Home.h"
#include "Text.h"
#include "UniqueFd.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC; // a write that takes nothing will never finish
        data += written;
        size -= written;
    }
    return 0;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Hidden and without the old name's ending, so that nothing scanning the folder (an autostart
// reader looks for *.desktop) takes it for the real file: ".<name>.<random in base 36>~".
QByteArray temporaryName(const QByteArray& name) {
    return '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + '~';
}

bool isTemporaryOf(const QByteArray& entry, const QByteArray& name) {
    const QByteArray head = '.' + name + '.';
    if (!entry.startsWith(head) || !entry.endsWith('~'))
        return false;
    const QByteArray random = entry.mid(head.size(), entry.size() - head.size() - 1);
    // A 32-bit number takes at most seven digits in base 36.
    if (random.isEmpty() || random.size() > 7)
        return false;
    for (const char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// A save cut short by a kill leaves its temporary behind; the next save of the same file takes
// it away. Only regular files of ours with exactly that name, removed relative to the folder.
void removeLeftoverTemporaries(int folder, const QByteArray& name) {
    // Where anyone may write, a name could change hands between the look and the removal.
    struct stat place {};
    if (::fstat(folder, &place) != 0 || (place.st_mode & S_IWOTH) != 0)
        return;
    UniqueFd listing(openAtRetrying(folder, ".", O_RDONLY | O_DIRECTORY));
    if (!listing)
        return;
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr)
        return;
    listing.release();
    QList<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(stream))
        if (isTemporaryOf(QByteArray(entry->d_name), name))
            leftovers.append(QByteArray(entry->d_name));
    ::closedir(stream);
    const uid_t me = ::geteuid();
    for (const QByteArray& leftover : leftovers) {
        struct stat st {};
        if (::fstatat(folder, leftover.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == me)
            ::unlinkat(folder, leftover.constData(), 0);
    }
}

// Opens the absolute folder `path` one step at a time, following no symlink on the way: the
// folder then judged is the one named, even if a link is swapped in meanwhile (that fails ELOOP).
UniqueFd openFolderWithoutLinks(const QByteArray& path, int* error) {
    UniqueFd folder(openAtRetrying(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY));
    const QList<QByteArray> steps = path.split('/');
    for (qsizetype i = 0; folder && i < steps.size(); ++i) {
        if (steps[i].isEmpty())
            continue;
        const bool last = i == steps.size() - 1;
        const int next =
            openAtRetrying(folder.get(), steps[i].constData(), (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW);
        if (next < 0) {
            *error = errno;
            return {};
        }
        folder.reset(next);
    }
    if (!folder)
        *error = errno;
    return folder;
}

bool isInsideHome(const QByteArray& folder) {
    const QString& home = homeFolder();
    if (home.isEmpty())
        return false;
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(home).constData(), resolved) == nullptr)
        return false;
    const QByteArray root(resolved);
    return folder == root || folder.startsWith(root.endsWith('/') ? root : root + '/');
}

// Where a symlink at `link` leads, opened and judged: its folder and the name in it. 0, ENOENT
// for a link that leads nowhere, another errno, or a refusal.
int openLinkTarget(const QByteArray& link, UniqueFd* folder, QByteArray* name) {
    char resolved[PATH_MAX];
    if (::realpath(link.constData(), resolved) == nullptr)
        return errno;
    const QByteArray target(resolved);
    int error = 0;
    UniqueFd opened = openFolderWithoutLinks(folderOf(target), &error);
    if (!opened)
        return error;
    struct stat st {};
    if (::fstat(opened.get(), &st) != 0)
        return errno;
    const uid_t me = ::geteuid();
    if (st.st_uid != me)
        return kRefusedLinkToAnotherUsersFolder;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return kRefusedLinkToSharedFolder;
    // Root owns every system folder; its own files are those in its home.
    if (me == 0 && !isInsideHome(folderOf(target)))
        return kRefusedLinkOutOfHome;
    const QByteArray targetName = nameOf(target);
    if (::fstatat(opened.get(), targetName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return kRefusedLinkToNoRegularFile;
    if (st.st_uid != me)
        return kRefusedLinkToAnotherUsersFile;
    *folder = std::move(opened);
    *name = targetName;
    return 0;
}

} // namespace

int readWholeFile(const QString& path, QByteArray* contents, qint64 limit) {
    contents->clear();
    if (path.isEmpty())
        return ENOENT;
    UniqueFd file(openAtRetrying(AT_FDCWD, QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!file)
        return errno;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    QByteArray text;
    char buffer[16384];
    for (;;) {
        if (limit >= 0 && text.size() >= limit)
            break;
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    if (limit >= 0 && text.size() > limit)
        text.truncate(limit);
    *contents = std::move(text);
    return 0;
}

int replaceFileWhole(const QString& path, const QByteArray& contents, mode_t modeOfNewFile) {
    if (path.isEmpty())
        return ENOENT;
    const QByteArray given = QFile::encodeName(path);
    QByteArray name = nameOf(given);
    if (name.isEmpty())
        return EISDIR;
    int folderError = 0;
    UniqueFd dir = openOwnFolder(folderOf(given), &folderError);
    if (!dir)
        return folderError;

    // Whatever is in the file's place is judged before anything is written.
    struct stat old {};
    bool replacing = false;
    if (::fstatat(dir.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        if (S_ISLNK(old.st_mode)) {
            UniqueFd targetFolder;
            QByteArray targetName;
            const int judged = openLinkTarget(given, &targetFolder, &targetName);
            // A link that leads nowhere yet: the new file takes the link's place, in its folder.
            if (judged != 0 && judged != ENOENT)
                return judged;
            if (judged == 0) {
                dir = std::move(targetFolder);
                name = targetName;
                if (::fstatat(dir.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
                    return errno;
                replacing = true;
            }
        } else {
            if (!S_ISREG(old.st_mode))
                return kRefusedNotARegularFile;
            // A folder we may not write to says so first: nothing could be written there anyway.
            if (::faccessat(dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
                return errno;
            if (old.st_uid != ::geteuid())
                return kRefusedFileOfAnotherUser;
            replacing = true;
        }
    } else if (errno != ENOENT) {
        return errno;
    }

    removeLeftoverTemporaries(dir.get(), name);

    QByteArray temporary;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = temporaryName(name);
        file = UniqueFd(
            openAtRetrying(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, modeOfNewFile));
        if (!file && errno != EEXIST)
            return errno;
    }
    if (!file)
        return EEXIST;

    // The old file's permission bits go to the new one; the umask must not narrow them.
    int failure = 0;
    if (replacing && ::fchmod(file.get(), old.st_mode & 07777) != 0)
        failure = errno;
    if (failure == 0)
        failure = writeAll(file.get(), contents.constData(), contents.size());
    if (failure == 0 && ::fsync(file.get()) != 0)
        failure = errno;
    if (failure == 0) {
        // Linux releases the descriptor even when close reports an error; only the error counts.
        if (::close(file.release()) != 0)
            failure = errno;
    }
    if (failure == 0 && ::renameat(dir.get(), temporary.constData(), dir.get(), name.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return failure;
    }
    // Makes the rename itself durable. File systems that cannot flush a folder say EINVAL.
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

UniqueFd openOwnFolder(const QByteArray& path, int* error) {
    UniqueFd folder(openAtRetrying(AT_FDCWD, path.constData(), O_RDONLY | O_DIRECTORY));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        *error = errno;
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        *error = ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno : kRefusedFolderOfAnotherUser;
        return {};
    }
    return folder;
}

int makeFolders(const QString& folder) {
    if (folder.isEmpty())
        return ENOENT;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    for (qsizetype at = path.indexOf('/', 1);; at = path.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? path : path.left(at);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (at < 0)
            break;
    }
    if (::stat(path.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

QString systemReason(int error) {
    // The refusals' own words, by code: kRefusedFileOfAnotherUser (-1) first.
    static const char* const kRefusals[] = {
        QT_TRID_NOOP("Die Datei gehört einem anderen Benutzer"),
        QT_TRID_NOOP("An ihrer Stelle steht keine gewöhnliche Datei"),
        QT_TRID_NOOP("Der Link führt zu einer Datei eines anderen Benutzers"),
        QT_TRID_NOOP("Der Link führt in einen Ordner eines anderen Benutzers"),
        QT_TRID_NOOP("Der Link führt in einen Ordner, in den auch andere schreiben dürfen"),
        QT_TRID_NOOP("Der Link führt aus dem persönlichen Ordner hinaus"),
        QT_TRID_NOOP("Der Link führt zu keiner gewöhnlichen Datei"),
        QT_TRID_NOOP("Der Ordner gehört einem anderen Benutzer"),
    };
    static_assert(std::size(kRefusals) == -kRefusedFolderOfAnotherUser);
    if (error < 0 && -error <= static_cast<int>(std::size(kRefusals)))
        return L(kRefusals[-error - 1]);
    return QString::fromLocal8Bit(std::strerror(error));
}
