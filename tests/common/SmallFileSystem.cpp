// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Mounts a small file system in a fresh temporary folder and steers its free space through one
// filler file. The constructor stops at the first step that fails and leaves the reason in error_.
// The destructor then undoes what was reached, judging by mounted_, path_ and image_. Filling
// appends to the filler and releasing cuts its end off, both in units of blockSize() and both
// checked against freeBlocks() afterwards.
bool run(const QString& program, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed() +
                 process.errorString();
        return false;
    }
    return true;
}

} // namespace

SmallFileSystem::SmallFileSystem(Kind kind, qint64 bytes) {
    // mkdtemp replaces the X's in place, so from here on the array holds the real path, which the
    // tmpfs mount below uses again.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/halvory-smallfs-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    path_ = QFile::decodeName(pattern);
    if (kind == Kind::ext4) {
        // The image lies beside the folder, not in it, where the mount would hide it.
        image_ = path_ + QStringLiteral(".img");
        QFile image(image_);
        // The default of 256 KiB is raised to 1 MiB here, which makes 1024 blocks of 1 KiB.
        if (!image.open(QIODevice::WriteOnly) || !image.resize(std::max<qint64>(bytes, 1024 * 1024))) {
            error_ = image.errorString();
            return;
        }
        image.close();
        // -F lets mkfs work on a plain file instead of a block device. The mount is tried only
        // when mkfs succeeded.
        if (!run(QStringLiteral("mkfs.ext4"),
                 {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"),
                  QStringLiteral("-b"), QStringLiteral("1024"), image_},
                 &error_) ||
            !run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image_, path_}, &error_))
            return;
        mounted_ = true;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", pattern.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        error_ = QStringLiteral("mount -t tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // The mount must go first, as rmdir fails on a mount point. MNT_DETACH takes it out of the
    // tree even while a file on it is still open.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    if (!path_.isEmpty())
        ::rmdir(QFile::encodeName(path_).constData());
    if (!image_.isEmpty())
        QFile::remove(image_);
}

qint64 SmallFileSystem::freeBlocks() const {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path_).constData(), &info) != 0)
        return -1;
    // Counted in units of f_frsize, the value blockSize() returns.
    return static_cast<qint64>(info.f_bavail);
}

qint64 SmallFileSystem::blockSize() const {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path_).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.f_frsize);
}

bool SmallFileSystem::fillToSpareBlocks(int spare) {
    const qint64 block = blockSize();
    if (!mounted_ || block <= 0)
        return false;
    const QByteArray filler = QFile::encodeName(path_) + "/.filler";
    // O_APPEND lets a second call go on filling the same file, which releaseBlocks() shortens.
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> chunk(static_cast<size_t>(block), 'x');
    bool ok = true;
    while (freeBlocks() > spare) {
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            ok = false;
            break;
        }
    }
    ::fsync(fd);
    ::close(fd);
    // Metadata can take blocks too: going from 4 free blocks to 2 with `spare` 3 ends the loop,
    // yet counts as a failure.
    return ok && freeBlocks() == spare;
}

bool SmallFileSystem::releaseBlocks(int blocks) {
    const QByteArray filler = QFile::encodeName(path_) + "/.filler";
    struct stat st {};
    // The filler must hold at least what is given back: 2 blocks of 1024 bytes need 2048 bytes.
    if (::stat(filler.constData(), &st) != 0 || st.st_size < blocks * blockSize())
        return false;
    const qint64 before = freeBlocks();
    return ::truncate(filler.constData(), st.st_size - blocks * blockSize()) == 0 && freeBlocks() == before + blocks;
}

bool SmallFileSystem::chownRoot(uint uid, uint gid) const {
    return ::chown(QFile::encodeName(path_).constData(), uid, gid) == 0;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (bytes.isNull())
        bytes = QByteArray(""); // an empty file is not an unreadable one
    return bytes;
}
