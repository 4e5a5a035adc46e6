#include "AppDelegate.h"
#include "platform/DBusNotifier.h"
#include "platform/XdgAutostart.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halvory"));
    // A tray utility: closing its window or an alert never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    DBusNotifier notifier;
    XdgAutostart autostart(QCoreApplication::applicationFilePath());
    AppServices services;
    services.clock = &clock;
    services.notifier = &notifier;
    services.loginItem = &autostart;
    AppDelegate delegate(std::move(services));
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    QApplication::exec();
    return 0;
}
