#include "WholeFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor closed when it goes out of scope; close() is checked by hand where it matters.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() {
        const int value = fd;
        fd = -1;
        return value;
    }
};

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

// The file a symlink at `path` leads to; `path` itself for anything else, and for a link that
// leads nowhere yet (the new file then takes the link's place).
QByteArray resolvedTarget(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) == nullptr)
        return path;
    return QByteArray(resolved);
}

} // namespace

int readWholeFile(const QString& path, QByteArray* contents, qint64 limit) {
    contents->clear();
    if (path.isEmpty())
        return ENOENT;
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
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
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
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
    const QByteArray target = resolvedTarget(QFile::encodeName(path));
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
    if (name.isEmpty())
        return EISDIR;

    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return errno;

    // The old file's permission bits go to the new one; the umask must not narrow them.
    struct stat old {};
    bool keepMode = false;
    if (::fstatat(dir.fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        keepMode = S_ISREG(old.st_mode);
    } else if (errno != ENOENT) {
        return errno;
    }

    // Hidden and without the old name's ending, so that nothing scanning the folder (an autostart
    // reader looks for *.desktop) takes it for the real file.
    QByteArray temporary;
    Descriptor file(-1);
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + "~";
        file.fd = ::openat(dir.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           modeOfNewFile);
        if (file.fd < 0 && errno != EEXIST)
            return errno;
    }
    if (file.fd < 0)
        return EEXIST;

    int failure = 0;
    if (keepMode && ::fchmod(file.fd, old.st_mode & 07777) != 0)
        failure = errno;
    if (failure == 0)
        failure = writeAll(file.fd, contents.constData(), contents.size());
    if (failure == 0 && ::fsync(file.fd) != 0)
        failure = errno;
    if (failure == 0) {
        // Linux releases the descriptor even when close reports an error; only the error counts.
        if (::close(file.release()) != 0)
            failure = errno;
    }
    if (failure == 0 && ::renameat(dir.fd, temporary.constData(), dir.fd, name.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlinkat(dir.fd, temporary.constData(), 0);
        return failure;
    }
    // Makes the rename itself durable. File systems that cannot flush a folder say EINVAL.
    if (::fsync(dir.fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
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
    return QString::fromLocal8Bit(std::strerror(error));
}
