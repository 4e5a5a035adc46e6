// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupTask.h"
#include "DiskSpace.h"
#include "platform/ActivationToken.h"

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

    // `catalogue` empty: the account's own (makeCleanupTasks). `bringToFront` shows the window
    // with the focus.
    CleanupOpener(Catalogue catalogue, Probe probe, FrontBringer bringToFront = bringWindowToFront,
                  QObject* parent = nullptr);
    ~CleanupOpener() override;

    // The window's controller while one exists.
    CleanupWindowController* controller() const { return controller_.get(); }
    // True while the window is on screen.
    bool isShowing() const;

public slots:
    // `activationToken`: what the request came with (a notification server's or a launcher's
    // token), spent on the window's focus; empty: none.
    void open(const QString& activationToken = QString());

signals:
    // A cleanup run ended (the space it freed can be measured).
    void finished();

private:
    Catalogue catalogue_;
    Probe probe_;
    FrontBringer bringToFront_;
    std::unique_ptr<CleanupWindowController> controller_;
};
