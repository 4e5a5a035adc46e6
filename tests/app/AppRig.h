// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppDelegate.h"
#include "FakeClock.h"
#include "FakeLoginItem.h"
#include "FakeNotifier.h"
#include "NoFolderMeasure.h"
#include "PreferenceText.h"
#include "Preferences.h"
#include "WholeFile.h"
#include "platform/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

// What every rig hands its delegate: the fakes, the login item and the preference store, and no
// folder measuring; the probe and the state files are each rig's own.
inline AppServices fakeServices(FakeClock& clock, FakeNotifier& notifier, LoginItem& login, Preferences& preferences) {
    AppServices s;
    s.clock = &clock;
    s.notifier = &notifier;
    s.loginItem = &login;
    s.preferences = &preferences;
    s.measureFolders = measureNothing();
    return s;
}

// A delegate with fake clock, notifier and login item, probing whatever the test puts in
// `capacity` (150.4 GB free of 494.4 GB unless changed). Its preference store reads the test's
// own file (XDG_CONFIG_HOME is the test's), as it stands when the rig is made.
struct AppRig {
    FakeClock clock;
    FakeNotifier notifier;
    FakeLoginItem login;
    Preferences preferences;
    std::optional<Capacity> capacity = Capacity{150'400'000'000, 0, 494'400'000'000};
    QString volume = QStringLiteral("/"); // where `capacity` is said to come from
    int probes = 0;
    QTemporaryDir stateDir; // the history file, one for each rig
    AppDelegate delegate{services()};

    AppServices services() {
        AppServices s = fakeServices(clock, notifier, login, preferences);
        s.probe = [this] {
            ++probes;
            return capacity;
        };
        s.volume = [this] { return volume; };
        s.historyPath = stateDir.filePath(QStringLiteral("history.csv"));
        s.folderSnapshotsPath = stateDir.filePath(QStringLiteral("folders.txt"));
        return s;
    }

    void setFreeGB(double gigabytes) { capacity = Capacity{std::llround(gigabytes * 1e9), 0, 494'400'000'000}; }
};

// A delegate whose login item is the real autostart entry for `program`, with a fake clock and
// notifier and a probe that gives nothing, so no check draws figures or warns.
struct AutostartRig {
    explicit AutostartRig(const QString& program) : autostart(program) {}

    XdgAutostart autostart;
    FakeClock clock;
    FakeNotifier notifier;
    Preferences preferences;
    AppDelegate delegate{services()};

    AppServices services() {
        AppServices s = fakeServices(clock, notifier, autostart, preferences);
        s.probe = [] { return std::optional<Capacity>(); };
        return s;
    }
};

// Removes the preference file of this test process.
inline void clearPreferences() {
    QFile::remove(Preferences::defaultPath());
}

// The preference file as it stands on disk.
inline QByteArray preferenceFileText() {
    QByteArray text;
    readWholeFile(Preferences::defaultPath(), &text);
    return text;
}

// The value of `key` on disk, as the next launch would read it; absent when no line has it.
inline std::optional<QByteArray> preferenceOnDisk(const QByteArray& key) {
    return preferenceValue(preferenceFileText(), key);
}

// Sets `key` to `value` in the file as a hand edit would, text exactly as given.
inline void editPreference(const QByteArray& key, const QByteArray& value) {
    const QByteArray text = withPreferenceValue(preferenceFileText(), key, value);
    QDir().mkpath(QFileInfo(Preferences::defaultPath()).path());
    QFile file(Preferences::defaultPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}
