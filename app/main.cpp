#include "AppDelegate.h"
#include "platform/DBusNotifier.h"
#include "platform/SingleInstance.h"
#include "platform/XdgAutostart.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halvory"));
    // A tray utility: closing its window or an alert never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // One instance per session: a second launch asks the running one to show itself and ends.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    SystemClock clock;
    DBusNotifier notifier;
    XdgAutostart autostart(QCoreApplication::applicationFilePath());
    AppServices services;
    services.clock = &clock;
    services.notifier = &notifier;
    services.loginItem = &autostart;
    AppDelegate delegate(std::move(services));
    QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::reopen);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    QApplication::exec();
    return 0;
}
