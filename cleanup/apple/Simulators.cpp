// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Simulators.h"

#include "RunTool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Asks the simulator tool for its unavailable devices and turns the JSON it prints into a list of
// UDIDs. The parser walks the runtimes twice, first to check the shape and then to collect, so a
// bad runtime late in the document cannot leave a half-filled list. A separate pair of functions
// gives the device folder, either for a given environment or for the standard one.
QStringList simulatorUdidsFromJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return {};
    const QJsonObject top = document.object();
    const auto devicesMember = top.constFind(QLatin1String("devices"));
    if (devicesMember == top.constEnd() || !devicesMember->isObject())
        return {};
    const QJsonObject runtimes = devicesMember->toObject();

    // The shape is checked as a whole before anything is taken: one bad runtime spoils the list.
    for (const QJsonValue runtime : runtimes) {
        if (!runtime.isArray())
            return {};
        const QJsonArray devices = runtime.toArray();
        for (const QJsonValue device : devices) {
            if (!device.isObject())
                return {};
        }
    }

    QStringList udids;
    for (const QJsonValue runtime : runtimes) {
        const QJsonArray devices = runtime.toArray();
        for (const QJsonValue device : devices) {
            // A device without the key gives an undefined value here, which fails isString() just
            // as a number or null would.
            const QJsonValue udid = device.toObject().value(QLatin1String("udid"));
            if (udid.isString())
                udids.append(udid.toString());
        }
    }
    return udids;
}

QStringList unavailableSimulators(const AppleEnvironment& apple) {
    const auto output = runTool(apple.xcrun,
                                {QStringLiteral("simctl"), QStringLiteral("list"), QStringLiteral("devices"),
                                 QStringLiteral("unavailable"), QStringLiteral("-j")},
                                apple.limits.simulatorList);
    // Callers cannot tell a failed run from one that found no devices: both give an empty list.
    if (!output)
        return {};
    return simulatorUdidsFromJson(*output);
}

QString simulatorDevices(const CleanupEnvironment& env) {
    return env.path(QString::fromUtf8(appleLocations.simulatorDevices));
}

const QString& simulatorDevices() {
    // Worked out on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QString folder = simulatorDevices(CleanupEnvironment::standard());
    return folder;
}
