// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupOpener.h"

#include "Catalogue.h"
#include "CleanupWindowController.h"

CleanupOpener::CleanupOpener(Catalogue catalogue, Probe probe, FrontBringer bringToFront, QObject* parent)
    : QObject(parent), catalogue_(std::move(catalogue)), probe_(std::move(probe)),
      bringToFront_(std::move(bringToFront)) {}

CleanupOpener::~CleanupOpener() = default;

// Opens the one cleanup window, building it (and so measuring) only when none exists; an open
// window, or a closed one whose run or measuring pass is still under way, is brought to the
// front as it is.
void CleanupOpener::open(const QString& activationToken) {
    if (!controller_) {
        controller_ = std::make_unique<CleanupWindowController>(catalogue_ ? catalogue_() : makeCleanupTasks(), probe_);
        connect(controller_.get(), &CleanupWindowController::finished, this, &CleanupOpener::finished);
        // Comes once the window is closed and idle, possibly from inside the controller's own
        // handling: the controller goes once that is over.
        connect(controller_.get(), &CleanupWindowController::closed, this, [this, controller = controller_.get()] {
            if (controller_.get() == controller)
                controller_.release()->deleteLater();
        });
    }
    controller_->showWindow(activationToken, bringToFront_);
}

bool CleanupOpener::isShowing() const {
    return controller_ && controller_->window()->isVisible();
}
