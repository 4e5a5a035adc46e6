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

// The value between the double quotes, with the shell's backslash escapes undone.
std::optional<QString> quoted(const QString& value) {
    // The length check stops a lone quote from counting as both the opening and the closing one.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QString plain;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // Skips the backslash and keeps the next character as it is, so a\"b becomes a"b; a
        // backslash at the very end has nothing to escape and stays.
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        plain += inner[i];
    }
    return plain;
}

} // namespace

QStringList userFoldersFromText(const QByteArray& text, const QString& home) {
    QStringList folders;
    const QString all = QString::fromUtf8(text);
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (!line.startsWith(QLatin1String("XDG_")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The key must end right at the equals sign; a space before it makes the line skipped.
        if (equals < 0 || !line.left(equals).endsWith(QLatin1String("_DIR")))
            continue;
        const auto value = quoted(line.mid(equals + 1).trimmed());
        if (!value)
            continue;
        // `$HOME` counts only as the whole value or before a slash, so "$HOMEX/a" matches no
        // branch and is dropped. mid(6) cuts off "$HOME/": with home /home/a, "$HOME/Docs" becomes
        // /home/a/Docs.
        if (*value == QLatin1String("$HOME"))
            folders.append(home);
        else if (value->startsWith(QLatin1String("$HOME/")))
            folders.append(joined(home, value->mid(6)));
        else if (value->startsWith(QLatin1Char('/')))
            folders.append(*value);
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
