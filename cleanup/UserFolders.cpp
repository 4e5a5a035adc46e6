// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UserFolders.h"

#include <QFile>

namespace {

// Far more than any real file; a larger one is read only this far.
constexpr qint64 kMostBytes = 64 * 1024;

// Joined to `home` through fromLatin1, so these names must stay within Latin-1.
const char* const defaultFolders[] = {"Desktop",  "Documents", "Downloads", "Music",
                                      "Pictures", "Videos",    "Public",    "Templates"};

// Adds a slash only where `folder` lacks one: "/" and "Music" give "/Music", not "//Music".
QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// `relative` below `home` as g_build_filename joins them: slashes between the two made one.
QString belowHome(const QString& home, QString relative) {
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return home;
    return joined(home, relative);
}

// The shell's reading of a value: backslash escapes undone.
QByteArray unescaped(const QByteArray& value) {
    QByteArray plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        plain += value[i];
    }
    return plain;
}

} // namespace

// Read as the desktop's GLib reads the file: blanks at the start of a line and around "=", the
// value from its opening quote up to the last quote on the line (a comment may follow), "$HOME"
// at its start taken as the home, one trailing slash dropped. A value with backslashes is also
// taken as the shell would read it, since the xdg-user-dirs tools do: both spellings protect.
QStringList userFoldersFromText(const QByteArray& text, const QString& home) {
    QStringList folders;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        qsizetype at = 0;
        const auto skipBlanks = [&] {
            while (at < line.size() && isBlank(line[at]))
                ++at;
        };
        skipBlanks();
        if (!line.mid(at).startsWith("XDG_"))
            continue;
        at += 4;
        const qsizetype nameStart = at;
        while (at < line.size() &&
               ((line[at] >= 'A' && line[at] <= 'Z') || (line[at] >= '0' && line[at] <= '9') || line[at] == '_'))
            ++at;
        const QByteArray name = line.mid(nameStart, at - nameStart);
        if (!name.endsWith("_DIR") || name.size() <= 4)
            continue;
        skipBlanks();
        if (at >= line.size() || line[at] != '=')
            continue;
        ++at;
        skipBlanks();
        if (at >= line.size() || line[at] != '"')
            continue;
        ++at;
        bool relative = false;
        if (line.mid(at).startsWith("$HOME")) {
            at += 5;
            relative = true;
        } else if (at >= line.size() || line[at] != '/') {
            continue;
        }
        const qsizetype lastQuote = line.lastIndexOf('"');
        if (lastQuote < at)
            continue;
        QByteArray value = line.mid(at, lastQuote - at);
        if (value.endsWith('/'))
            value.chop(1);
        for (const QByteArray& reading : {value, unescaped(value)}) {
            const QString path = QFile::decodeName(reading);
            const QString folder = relative ? belowHome(home, path) : path;
            if (!folder.isEmpty() && !folders.contains(folder))
                folders.append(folder);
        }
    }
    return folders;
}

QStringList userFolders(const QString& home, const QString& configHome) {
    if (!home.startsWith(QLatin1Char('/')))
        return {};
    const QString config =
        configHome.startsWith(QLatin1Char('/')) ? configHome : joined(home, QStringLiteral(".config"));
    QStringList folders;
    QFile file(joined(config, QStringLiteral("user-dirs.dirs")));
    // A file that cannot be opened just leaves the list empty, and the defaults below still go in.
    if (file.open(QIODevice::ReadOnly))
        folders = userFoldersFromText(file.read(kMostBytes), home);
    // Nothing removes duplicates: a file naming $HOME/Music puts that path in the list twice.
    for (const char* name : defaultFolders)
        folders.append(joined(home, QString::fromLatin1(name)));
    return folders;
}
