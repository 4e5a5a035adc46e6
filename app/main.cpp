// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppDelegate.h"
#include "AppId.h"
#include "CommandLine.h"
#include "Preferences.h"
#include "platform/ActivationToken.h"
#include "platform/DBusNotifier.h"
#include "platform/QuitOnSignals.h"
#include "platform/SingleInstance.h"
#include "platform/XdgAutostart.h"
#include "ui/AppIcon.h"
#include "ui/WindowAccessibility.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    // Before the window system is reached: --help works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    const CommandLineOutcome command = readCommandLine(arguments);
    if (!command.run) {
        std::fwrite(command.standardOutput.constData(), 1, command.standardOutput.size(), stdout);
        std::fwrite(command.standardError.constData(), 1, command.standardError.size(), stderr);
        return command.exitCode;
    }

    // Before Qt's X11 plugin takes the startup id: a second launch hands its tokens on, and the
    // first has no window for them.
    const QVariantMap launchTokens = takeLaunchTokens();
    QApplication app(argc, argv);
    // Neither launch maps a window with its startup id: the launcher's feedback ends now.
    completeLaunch(launchTokens);
    QApplication::setApplicationName(QStringLiteral("halvory"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    QApplication::setWindowIcon(appIcon());
    installWindowAccessibility();
    // A tray utility: closing its window or an alert never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Logout, kill and Ctrl+C end it through the event loop: a save in progress is finished first.
    QuitOnSignals quitOnSignals;
    // One instance per session: a second launch asks the running one to show itself and ends.
    SingleInstance instance;
    if (!instance.claim(25000, launchTokens))
        return 0;

    SystemClock clock;
    DBusNotifier notifier;
    XdgAutostart autostart(QCoreApplication::applicationFilePath());
    Preferences preferences;
    AppServices services;
    services.preferences = &preferences;
    services.clock = &clock;
    services.notifier = &notifier;
    services.loginItem = &autostart;
    AppDelegate delegate(std::move(services));
    QObject::connect(&instance, &SingleInstance::activated, &delegate, [&delegate](const QVariantMap& platformData) {
        delegate.reopen(activationTokenFrom(platformData));
    });
    QTimer::singleShot(0, &delegate, &AppDelegate::start);
    QApplication::exec();
    return 0;
}
