#include "AppDelegate.h"

#include "CleanupWindowController.h"

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), infoItem(new QAction(this)), purgeableItem(new QAction(this)),
      thresholdItem(new QAction(this)), loginItem(new QAction(this)), showValueItem(new QAction(this)),
      intervalMenu(new QMenu) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {}
QMenu* AppDelegate::buildMenu() {
    return nullptr;
}
void AppDelegate::updateMenuStates() {}
void AppDelegate::runStatusDemo() {}
