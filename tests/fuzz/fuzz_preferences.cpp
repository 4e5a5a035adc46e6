// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the reading and writing of the preference file, an INI file people edit
// by hand. Besides not crashing, it holds the reader to its promises: a value written is the value
// read back, writing one key changes no other key's value, and the values in force always stand
// (thresholds usable with red below yellow, an interval between a minute and a day).

#include "FuzzSupport.h"
#include "PreferenceTable.h"
#include "PreferenceText.h"
#include "Preferences.h"
#include "Thresholds.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

void checkText(const QByteArray& text) {
    for (const PreferenceRow& row : preferenceRows()) {
        const QByteArray key = row.name;
        const QByteArray written = withPreferenceValue(text, key, "42.5");
        FUZZ_CHECK(preferenceValue(written, key) == QByteArray("42.5"));
        for (const PreferenceRow& other : preferenceRows())
            if (other.key != row.key)
                FUZZ_CHECK(preferenceValue(written, other.name) == preferenceValue(text, other.name));
    }
}

void checkFile(const QByteArray& text) {
    const QString path = scratchFolder() + QStringLiteral("/halvory.conf");
    writeInput(path, text);
    Preferences preferences(path);
    FUZZ_CHECK(preferences.readable());
    FUZZ_CHECK(thresholdsValid(preferences.yellowGB(), preferences.redGB()));
    FUZZ_CHECK(preferences.intervalMinutes() >= 1 && preferences.intervalMinutes() <= 24 * 60);
    (void)preferences.showValueInTray();
    (void)preferences.didSetupLogin();
    (void)preferences.demo();

    // A save keeps what it does not set, and what it sets is read back from the file.
    const bool login = preferences.didSetupLogin();
    const double interval = preferences.intervalMinutes();
    FUZZ_CHECK(preferences.setThresholds(70.5, 20.25).saved());
    FUZZ_CHECK(preferences.setShowValueInTray(false).saved());
    Preferences again(path);
    FUZZ_CHECK(again.yellowGB() == 70.5 && again.redGB() == 20.25);
    FUZZ_CHECK(!again.showValueInTray());
    FUZZ_CHECK(again.didSetupLogin() == login);
    FUZZ_CHECK(again.intervalMinutes() == interval);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkText(text);
    checkFile(text);
    return 0;
}
