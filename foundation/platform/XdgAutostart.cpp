#include "XdgAutostart.h"

#include "AppId.h"
#include "Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

const char* const kEntryName = "halvory.desktop";

// Entries larger than this are not ours and are read only this far.
constexpr qint64 kMaxEntrySize = 64 * 1024;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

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
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        if (line.left(equals).trimmed() == key)
            found = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return found;
}

} // namespace

XdgAutostart::XdgAutostart(QString executable, QString configHome)
    : executable_(std::move(executable)), configHome_(std::move(configHome)) {}

QString XdgAutostart::entryPath() const {
    const QString configHome =
        configHome_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : configHome_;
    return configHome + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

LoginItem::Status XdgAutostart::status() const {
    QFile file(entryPath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QByteArray text = file.read(kMaxEntrySize);
    if (desktopEntryValue(text, "Hidden") == QLatin1String("true") ||
        desktopEntryValue(text, "X-GNOME-Autostart-enabled") == QLatin1String("false"))
        return Status::notRegistered;
    return Status::enabled;
}

bool XdgAutostart::registerItem(QString* error) {
    const QString path = entryPath();
    std::error_code failure;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(path).path()).toStdString(), failure);
    if (failure) {
        if (error)
            *error = writeFailure(path, systemReason(failure.value()));
        return false;
    }
    QSaveFile file(path);
    const QByteArray text = entryText(executable_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = writeFailure(path, file.errorString());
        return false;
    }
    return true;
}

bool XdgAutostart::unregisterItem(QString* error) {
    const QString path = entryPath();
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    const QString reason = systemReason(errno);
    if (error)
        *error = L("Der Autostart-Eintrag „%@“ konnte nicht entfernt werden: %@")(path, reason);
    return false;
}

QString XdgAutostart::execValue(const QString& program) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    // Readers undo the string escapes first, then the quoting.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QLatin1String("\\\\");
            break;
        case '\n':
            value += QLatin1String("\\n");
            break;
        case '\t':
            value += QLatin1String("\\t");
            break;
        case '\r':
            value += QLatin1String("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray XdgAutostart::entryText(const QString& program) {
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Halvory\n";
    text += "Exec=" + execValue(program).toUtf8() + '\n';
    text += QByteArray("Icon=") + kAppId + '\n';
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}
