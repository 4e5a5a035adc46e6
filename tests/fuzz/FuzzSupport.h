// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fuzz targets share: a folder in memory for the readers that only take a path, and
// the check that ends a run when a reader breaks one of its promises.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Aborts, so that libFuzzer keeps the input, when `promise` does not hold.
#define FUZZ_CHECK(promise)                                                                                            \
    do {                                                                                                               \
        if (!(promise)) {                                                                                              \
            std::fprintf(stderr, "broken promise: %s (%s:%d)\n", #promise, __FILE__, __LINE__);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// A folder of this process in /dev/shm (the temporary folder when there is none), removed when
// the process ends: file writes per input stay in memory.
inline const QString& scratchFolder() {
    static const QString folder = [] {
        std::string pattern =
            (QDir(QStringLiteral("/dev/shm")).exists() ? QByteArray("/dev/shm") : QFile::encodeName(QDir::tempPath()))
                .toStdString() +
            "/halvory-fuzz.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static const QString made = QFile::decodeName(pattern.c_str());
        std::atexit([] { QDir(made).removeRecursively(); });
        return made;
    }();
    return folder;
}

// Replaces the file at `path` with `bytes`, making its folder; aborts when that fails, since a
// run without its input would find nothing.
inline void writeInput(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// Qt's application object, made once and kept; it sees none of libFuzzer's arguments.
template <typename Application> void makeApplication() {
    static int argc = 1;
    static char name[] = "halvory-fuzz";
    static char* argv[] = {name, nullptr};
    static Application application(argc, argv);
}
