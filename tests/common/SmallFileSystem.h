// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// A small file system mounted in a temporary folder of its own, for tests of what happens when a
// disk is full: a tmpfs of a few pages, or an ext4 image on a loop device (1 KiB blocks, none
// reserved for root, delayed allocation as ext4 has it). Needs the right to mount (root here and
// in CI); unmounted and removed with the object. fillToSpareBlocks() leaves exactly that many
// free blocks.
class SmallFileSystem {
public:
    enum class Kind { tmpfs, ext4 };
    explicit SmallFileSystem(Kind kind = Kind::tmpfs, qint64 bytes = 256 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // False, with the system's reason in error(), when mounting was refused.
    bool mounted() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return path_; }

    // Fills the file system with one hidden file until `spare` blocks are left. False on failure.
    bool fillToSpareBlocks(int spare);
    // Gives `blocks` of the filling back.
    bool releaseBlocks(int blocks);
    qint64 freeBlocks() const;
    qint64 blockSize() const;

    // Hands the mount's root to `uid`:`gid` (for a program running as another user).
    bool chownRoot(uint uid, uint gid) const;

private:
    QString path_;
    QString image_;
    QString error_;
    bool mounted_ = false;
};

// The whole contents of `path`; a null array when it cannot be read.
QByteArray fileBytes(const QString& path);
