// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The autostart entry, which desktops' settings and the user edit. Inputs starting with 'E' are
// entries: whatever they hold, reading them gives one of the three states and leaves the file as it
// was. Other inputs are program paths: the entry written for one reads as enabled, and its Exec
// line, unescaped as a launcher does, gives the path back.

#include "FuzzSupport.h"
#include "platform/XdgAutostart.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

// What a launcher starts for an Exec value: string escapes undone, then the double quotes.
QString launched(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == QLatin1Char('n')   ? QChar(u'\n')
                         : next == QLatin1Char('t') ? QChar(u'\t')
                         : next == QLatin1Char('r') ? QChar(u'\r')
                                                    : next;
        } else {
            unescaped += value[i];
        }
    }
    FUZZ_CHECK(unescaped.size() >= 2 && unescaped.startsWith(QLatin1Char('"')) && unescaped.endsWith(QLatin1Char('"')));
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString program;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if ((inner[i] == QLatin1Char('\\') ||
             (inner[i] == QLatin1Char('%') && inner.mid(i + 1, 1) == QLatin1String("%"))) &&
            i + 1 < inner.size())
            ++i;
        program += inner[i];
    }
    return program;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString config = scratchFolder();
    if (input.startsWith('E')) {
        const QByteArray entry = input.mid(1);
        XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config);
        writeInput(autostart.entryPath(), entry);
        const LoginItem::Status status = autostart.status();
        FUZZ_CHECK(status == LoginItem::Status::enabled || status == LoginItem::Status::disabled ||
                   status == LoginItem::Status::notRegistered);
        QFile file(autostart.entryPath());
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == entry);
        return 0;
    }
    const QString program = QString::fromUtf8(input);
    if (program.trimmed().isEmpty())
        return 0;
    const QString value = XdgAutostart::execValue(program);
    FUZZ_CHECK(!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')));
    FUZZ_CHECK(launched(value) == program);
    XdgAutostart autostart(program, config);
    QString error;
    FUZZ_CHECK(autostart.registerItem(&error));
    FUZZ_CHECK(autostart.status() == LoginItem::Status::enabled);
    return 0;
}
