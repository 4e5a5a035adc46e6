// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "XdgAutostart.h"

#include "AppId.h"
#include "Home.h"
#include "Text.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include <unistd.h>

namespace {

// Keeps the program's login start as a desktop entry in the user's autostart folder, with the file
// itself as the only state. status() reads and parses it on each call, registerItem() replaces it
// whole and unregisterItem() deletes it, so changes made by other programs show at the next look.
// The text written must survive the readers' two rounds of unescaping, which execValue() prepares
// for.
const char* const kEntryName = "halvory.desktop";

// Entries larger than this are not ours and are read only this far.
constexpr qint64 kMaxEntrySize = 64 * 1024;

QString writeFailure(const QString& path, const QString& reason) {
    return L("Der Autostart-Eintrag „%@“ konnte nicht geschrieben werden: %@")(path, reason);
}

// The value of `key` in the [Desktop Entry] group, trimmed; empty when absent.
QString desktopEntryValue(const QByteArray& text, const QByteArray& key) {
    bool inMainGroup = false;
    QString found;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other group header ends the main group, so an Exec in an action's group is not
            // taken for the entry's own.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them: "Exec=a b=c" gives
        // "a b=c".
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        // The key must match whole, so "Name[de]" is not "Name". When a key is repeated, the last
        // one wins.
        if (line.left(equals).trimmed() == key)
            found = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return found;
}

} // namespace

XdgAutostart::XdgAutostart(QString executable, QString configHome)
    : executable_(std::move(executable)), configHome_(std::move(configHome)) {}

QString XdgAutostart::entryPath() const {
    // An empty configHome_ means the user's folder, looked up at each call.
    const QString config = configHome_.isEmpty() ? configHome() : configHome_;
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

LoginItem::Status XdgAutostart::status() const {
    // An entry that cannot be read, or one a launcher could not start (empty, cut short), is no
    // registration: the menu must not tick what will not run.
    QByteArray text;
    if (readWholeFile(entryPath(), &text, kMaxEntrySize) != 0 || desktopEntryValue(text, "Exec").isEmpty())
        return Status::notRegistered;
    // Either key switches the entry off. The comparison is exact, so "True" or "1" for Hidden does
    // not count.
    if (desktopEntryValue(text, "Hidden") == QLatin1String("true") ||
        desktopEntryValue(text, "X-GNOME-Autostart-enabled") == QLatin1String("false"))
        return Status::disabled;
    return Status::enabled;
}

bool XdgAutostart::registerItem(QString* error) {
    const QString path = entryPath();
    // An empty path means there is no config folder and is reported as ENOENT. The folder is made
    // first, as a new account may have no autostart folder.
    int failure = path.isEmpty() ? ENOENT : makeFolders(QFileInfo(path).path());
    // Replacing the whole text also turns a disabled entry back on, since the new one has no
    // Hidden key.
    if (failure == 0)
        failure = replaceFileWhole(path, entryText(executable_));
    if (failure != 0) {
        if (error)
            *error = writeFailure(path, systemReason(failure));
        return false;
    }
    return true;
}

bool XdgAutostart::unregisterItem(QString* error) {
    const QString path = entryPath();
    if (path.isEmpty())
        return true;
    // An entry that is already gone is the wanted result, so ENOENT counts as success.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    // Taken before the message is built, because later calls may overwrite errno.
    const QString reason = systemReason(errno);
    if (error)
        *error = L("Der Autostart-Eintrag „%@“ konnte nicht entfernt werden: %@")(path, reason);
    return false;
}

// Builds the value in two passes, quoting for the command line and then escaping for the file. The
// order matters: the second pass must also double the backslashes that the first one added.
QString XdgAutostart::execValue(const QString& program) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A single percent sign would start a field code such as %f, so it is doubled.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    // Readers undo the string escapes first, then the quoting.
    QString value;
    // A dollar sign leaves the first pass as \$ and the file as \\$; a backslash in the path ends
    // up as four.
    static const std::pair<QChar, QLatin1String> kEscapes[] = {{QLatin1Char('\\'), QLatin1String("\\\\")},
                                                               {QLatin1Char('\n'), QLatin1String("\\n")},
                                                               {QLatin1Char('\t'), QLatin1String("\\t")},
                                                               {QLatin1Char('\r'), QLatin1String("\\r")}};
    for (const QChar c : quoted) {
        const auto escape =
            std::find_if(std::begin(kEscapes), std::end(kEscapes), [c](const auto& entry) { return entry.first == c; });
        if (escape != std::end(kEscapes))
            value += escape->second;
        else
            value += c;
    }
    return value;
}

QByteArray XdgAutostart::entryText(const QString& program) {
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Halvory\n";
    // The program stands alone with no arguments; a path with spaces stays one word thanks to the
    // quotes.
    text += "Exec=" + execValue(program).toUtf8() + '\n';
    text += QByteArray("Icon=") + kAppId + '\n';
    text += "Terminal=false\n";
    // status() reads this key back, and a desktop's settings may set it to false to switch the
    // entry off without deleting it.
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}
