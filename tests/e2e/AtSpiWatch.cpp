// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtSpiWatch.h"

#include "E2eSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Reads the windows of the program under test by running a Python script as a child process on the
// test's desktop. startAccessibilityBus() comes first, as the script's AT-SPI calls need that bus.
// After that windowObjects() waits for a single reading to end, while CleanupWindowWatch leaves
// the script running and looks into the file it writes whenever texts() is called. Both hand
// results over through a JSON file in a temporary folder, so what the script prints stays apart as
// evidence.
const QString kPython = QStringLiteral(HALVORY_PYTHON);
const QString kScript = QStringLiteral(ATSPI_SCRIPT);

// Asks the bus daemon with NameHasOwner, which does not itself start a service. Output without
// "boolean true" counts as not owned, so a caller can simply ask again.
bool busNameOwned(HeadlessDesktop& desktop, const QString& name) {
    return desktop
        .runTool(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                  QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name})
        .contains("boolean true");
}

} // namespace

bool startAccessibilityBus(HeadlessDesktop& desktop, QString* error) {
    // Tried in the same interpreter that runs the script later, so a missing module shows here and
    // not as an empty reading.
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0) {
        *error = QStringLiteral("python3-pyatspi is missing: run scripts/install-deps.sh");
        return false;
    }
    QString launcher;
    // The launcher's folder differs between distributions; where both have it, the later one is
    // taken.
    for (const QString& dir : {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")}) {
        if (QFileInfo(dir + QStringLiteral("/at-spi-bus-launcher")).isExecutable())
            launcher = dir + QStringLiteral("/at-spi-bus-launcher");
    }
    if (launcher.isEmpty()) {
        *error = QStringLiteral("at-spi2-core is missing: run scripts/install-deps.sh");
        return false;
    }
    if (desktop.spawn(launcher, {QStringLiteral("--launch-immediately")}) <= 0) {
        *error = QStringLiteral("at-spi-bus-launcher did not start");
        return false;
    }
    // A started launcher does not yet own its name, so clients have to wait until the name shows
    // up on the bus.
    if (!eventually([&] { return busNameOwned(desktop, QStringLiteral("org.a11y.Bus")); })) {
        *error = QStringLiteral("the accessibility bus did not come up");
        return false;
    }
    return true;
}

QStringList accessibilityOn() {
    return {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};
}

QProcessEnvironment accessibilityClientEnvironment(const HeadlessDesktop& desktop) {
    QProcessEnvironment env = desktop.environment();
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    return env;
}

QJsonArray windowObjects(const HeadlessDesktop& desktop, qint64 pid, const QString& window, QByteArray* output) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("window.json"));
    QProcess reader;
    reader.setProcessEnvironment(accessibilityClientEnvironment(desktop));
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(kPython, {kScript, QStringLiteral("read"), QStringLiteral("--window"), window, QStringLiteral("--pid"),
                           QString::number(pid), QStringLiteral("--out"), file});
    // Longer than the minute the reader gives the window to show, so the reader can normally end
    // by itself and say why.
    if (!reader.waitForFinished(90000))
        endProcess(reader);
    *output = reader.readAll();
    QFile json(file);
    // The file counts only after a clean exit; text that is not JSON gives an empty array as well.
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0 || !json.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(json.readAll()).array();
}

CleanupWindowWatch::CleanupWindowWatch(const HeadlessDesktop& desktop, qint64 pid)
    : file_(dir_.filePath(QStringLiteral("cleanup-window.json"))) {
    process_.setProcessEnvironment(accessibilityClientEnvironment(desktop));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(kPython,
                   {kScript, QStringLiteral("watch"), QStringLiteral("--window"), QStringLiteral("Speicher freigeben"),
                    QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--busy-text"),
                    QStringLiteral("Wird freigegeben …"), QStringLiteral("--out"), file_});
    process_.waitForStarted();
}

CleanupWindowWatch::~CleanupWindowWatch() {
    // Ended before the members go, as the reader writes into the folder that dir_ removes.
    if (process_.state() != QProcess::NotRunning)
        endProcess(process_);
}

QJsonObject CleanupWindowWatch::texts() const {
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Parsed anew at each call; text that does not parse gives an empty object, the same as before
    // the first reading.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray CleanupWindowWatch::output() {
    return process_.readAll();
}
