// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HeadlessDesktop.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Starts the accessibility bus on `desktop` as a desktop session does (at-spi-bus-launcher, which
// starts the registry on demand) and waits for it. False with `error` set when at-spi2-core or
// python3-pyatspi is missing or the bus does not come up.
bool startAccessibilityBus(HeadlessDesktop& desktop, QString* error);

// What the program under test needs in its environment for Qt's AT-SPI bridge to start without
// asking whether a screen reader runs.
QStringList accessibilityOn();

// The environment of a pyatspi client on `desktop`.
QProcessEnvironment accessibilityClientEnvironment(const HeadlessDesktop& desktop);

// The objects of the window named `window` of the program `pid`, read once over AT-SPI as a screen
// reader finds them (atspi_window.py read) when it shows: "role", "name" and "description" of
// each, in the order of the tree. Empty when it did not show within a minute; `output` gets what
// the reader printed, for a failing test.
QJsonArray windowObjects(const HeadlessDesktop& desktop, qint64 pid, const QString& window, QByteArray* output);

// The cleanup window of the program `pid`, read over AT-SPI as a screen reader reads it
// (atspi_window.py watch) for as long as this object lives. texts() is what it showed at the last
// reading: "title"; "rows" with "title", "detail", "size", "checked" and "enabled" each; "total";
// "status"; "runEnabled"; "runButton" (x, y, width, height on the screen); "busy" (the status line
// says a run is under way); "runsStarted" (runs this window began, from the status line's changes).
// Empty until the window was first read.
class CleanupWindowWatch {
public:
    CleanupWindowWatch(const HeadlessDesktop& desktop, qint64 pid);
    ~CleanupWindowWatch();

    QJsonObject texts() const;
    // Whether the reader is still running, with its output so far for a failing test.
    bool running() const { return process_.state() == QProcess::Running; }
    QByteArray output();

private:
    QTemporaryDir dir_;
    QString file_;
    QProcess process_;
};
