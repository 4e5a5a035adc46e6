// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmojiFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The first file of `family` in `style` on this machine; empty without one or without fc-list.
QString fontFile(const QString& family, const QString& style) {
    QProcess list;
    list.start(QStringLiteral("fc-list"),
               {QStringLiteral(":family=%1:style=%2").arg(family, style), QStringLiteral("file")});
    if (!list.waitForFinished(60'000))
        return {};
    // The list names one file per line and ends the path with a colon, so "/fonts/DejaVuSans.ttf:
    // " is cut to the path alone. Without a match the output is empty, and so is the result.
    const QString first = QString::fromLocal8Bit(list.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    return first.section(QLatin1Char(':'), 0, 0).trimmed();
}

} // namespace

// Has to succeed before run(), which hands the paths stored here to the child.
bool EmojiFonts::find() {
    dejaVu_ = fontFile(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"));
    colourEmoji_ = fontFile(QStringLiteral("Noto Color Emoji"), QStringLiteral("Regular"));
    return !dejaVu_.isEmpty() && !colourEmoji_.isEmpty();
}

// Each call has a folder and a file of its own: the first makes fonts1 with links to the fonts,
// fonts1.conf, and names fonts1.cache as the cache, so no case reads the cache of another. Returns
// the path for FONTCONFIG_FILE.
QString EmojiFonts::configWith(const QStringList& files) {
    const QString folder = dir_.filePath(QStringLiteral("fonts%1").arg(++configs_));
    QDir().mkpath(folder);
    for (const QString& file : files)
        QFile::link(file, folder + QLatin1Char('/') + QFileInfo(file).fileName());
    const QString config = folder + QStringLiteral(".conf");
    QFile out(config);
    out.open(QIODevice::WriteOnly);
    out.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig><dir>%1</dir><cachedir>%1.cache</cachedir></fontconfig>\n")
                  .arg(folder)
                  .toUtf8());
    return config;
}

bool EmojiFonts::run(const QString& program, const QStringList& arguments, bool colourEmoji, QStringList* lines) {
    QStringList files{dejaVu_};
    if (colourEmoji)
        files << colourEmoji_;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), configWith(files));
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    // A child that does not start, runs past 120 seconds, crashes or exits with a code other than
    // 0 did not end well; its errors are then read in place of its output.
    const bool ended =
        child.waitForFinished(120'000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    const QByteArray output = ended ? child.readAllStandardOutput() : child.readAllStandardError();
    *lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ended;
}
