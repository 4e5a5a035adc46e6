// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the reader of the simulator tool's device list. Beyond not crashing, it
// checks what the reader promises: a list comes only out of an object whose "devices" member is an
// object of arrays of objects, and it is exactly the text "udid" members of those objects, in order.

#include "Simulators.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList udids = simulatorUdidsFromJson(json);
    if (udids.isEmpty())
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject() || !document.object().value(QLatin1String("devices")).isObject())
        std::abort();
    QStringList expected;
    for (const QJsonValue runtime : document.object().value(QLatin1String("devices")).toObject()) {
        if (!runtime.isArray())
            std::abort();
        for (const QJsonValue device : runtime.toArray()) {
            if (!device.isObject())
                std::abort();
            const QJsonValue udid = device.toObject().value(QLatin1String("udid"));
            if (udid.isString())
                expected.append(udid.toString());
        }
    }
    if (expected != udids)
        std::abort();
    return 0;
}
