#include "AppDelegate.h"

#include "Catalogue.h"
#include "CleanupWindowController.h"

#include <QPointer>
#include <QWidget>

// Opens the one cleanup window, building it (and so measuring) only when none exists; an open
// window, or a closed one whose run or measuring pass is still under way, is brought to the
// front as it is.
void AppDelegate::openCleanup() {
    if (!cleanupWindow) {
        cleanupWindow = std::make_unique<CleanupWindowController>(
            services_.catalogue ? services_.catalogue() : makeCleanupTasks(), services_.probe);
        const QPointer<AppDelegate> self(this);
        cleanupWindow->onFinish = [self] {
            if (self)
                self->checkNow();
        };
        // Called once the window is closed and idle, possibly from inside its own handling: the
        // controller goes once that is over.
        cleanupWindow->onClose = [self, controller = cleanupWindow.get()] {
            if (self && self->cleanupWindow.get() == controller)
                self->cleanupWindow.release()->deleteLater();
        };
    }
    cleanupWindow->showWindow();
}
