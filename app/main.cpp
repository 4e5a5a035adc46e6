#include "AppDelegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halvory"));
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    AppServices services;
    services.clock = &clock;
    AppDelegate delegate(std::move(services));
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
