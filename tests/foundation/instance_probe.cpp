// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts as the program does, up to the instance check, and tells on standard output what it found:
// "gave way" (and ends with 0), or "claimed bus and lock", "claimed bus" (no safe runtime folder),
// "claimed lock" (no bus) or "claimed unguarded"; then, as
// the instance, one line "activated" for every later launch that asked it to show itself, after a
// line "platform data KEY=VALUE" for each entry its request carried (the launch's tokens).
//   --answer-timeout=MS  how long a later launch waits for the running one's answer
//   --spawn-child        starts a `sleep` child that outlives this process and prints "child PID"
#include "platform/ActivationToken.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const QVariantMap launchTokens = takeLaunchTokens();
    QCoreApplication app(argc, argv);
    int timeoutMs = 25000;
    bool spawnChild = false;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--answer-timeout=")))
            timeoutMs = argument.section(QLatin1Char('='), 1).toInt();
        else if (argument == QLatin1String("--spawn-child"))
            spawnChild = true;
    }

    SingleInstance instance;
    if (!instance.claim(timeoutMs, launchTokens)) {
        say("gave way");
        return 0;
    }
    switch (instance.guard()) {
    case SingleInstance::Guard::sessionBus:
        say(instance.holdsRuntimeLock() ? "claimed bus and lock" : "claimed bus");
        break;
    case SingleInstance::Guard::lock:
        say("claimed lock");
        break;
    case SingleInstance::Guard::none:
        say("claimed unguarded");
        break;
    }
    QObject::connect(&instance, &SingleInstance::activated, [](const QVariantMap& platformData) {
        for (auto entry = platformData.cbegin(); entry != platformData.cend(); ++entry)
            say(qPrintable(QStringLiteral("platform data %1=%2").arg(entry.key(), entry.value().toString())));
        say("activated");
    });

    if (spawnChild) {
        // A plain fork and exec, closing nothing: whatever is not close-on-exec reaches the child.
        const pid_t child = fork();
        if (child == 0) {
            execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::printf("child %d\n", static_cast<int>(child));
        std::fflush(stdout);
    }
    return QCoreApplication::exec();
}
