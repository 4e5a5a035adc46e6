// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupTask.h"
#include "DiskSpace.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CleanupWindowController;

// Opens the one cleanup window and tells when a run in it is over. Main thread only.
class CleanupOpener : public QObject {
    Q_OBJECT
public:
    using Catalogue = std::function<std::vector<CleanupTask>()>;
    using Probe = std::function<std::optional<Capacity>()>;

    // `catalogue` empty: the account's own (makeCleanupTasks).
    CleanupOpener(Catalogue catalogue, Probe probe, QObject* parent = nullptr);
    ~CleanupOpener() override;

    // The window's controller while one exists.
    CleanupWindowController* controller() const { return controller_.get(); }

public slots:
    void open();

signals:
    // A cleanup run ended (the space it freed can be measured).
    void finished();

private:
    Catalogue catalogue_;
    Probe probe_;
    std::unique_ptr<CleanupWindowController> controller_;
};
