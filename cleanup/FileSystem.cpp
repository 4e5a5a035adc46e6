#include "FileSystem.h"

#include <QDir>

const QString& home() {
    static const QString path = QDir::homePath();
    return path;
}

std::optional<std::int64_t> folderSize(const QString&) { return std::nullopt; }

void removeContents(const QString&) {}
