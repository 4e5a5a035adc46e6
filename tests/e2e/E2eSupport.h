#pragma once

#include "HeadlessDesktop.h"

#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <optional>

// The real halvory binary on a headless desktop, with a home folder of its own. Ended by pid
// (terminate, then kill) when stopped or destroyed.
class AppUnderTest {
public:
    AppUnderTest(const HeadlessDesktop& desktop, const QString& program);
    ~AppUnderTest();

    QString home() const { return home_.path(); }
    QString configHome() const { return home_.filePath(QStringLiteral(".config")); }
    QString preferencesPath() const { return configHome() + QStringLiteral("/halvory/halvory.conf"); }
    QString autostartPath() const { return configHome() + QStringLiteral("/autostart/halvory.desktop"); }

    // Replaces the preference file with `values` (written as the program's store writes them).
    void writePreferences(const QVariantMap& values) const;
    QVariant preference(const QString& key) const;

    // Starts the program; `extraEnvironment` entries are "NAME=value".
    bool start(const QStringList& extraEnvironment = {});
    void stop();
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }

    // Everything the program printed so far.
    QByteArray standardOutput();
    QByteArray standardError();

private:
    const HeadlessDesktop& desktop_;
    QString program_;
    QTemporaryDir home_;
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

// A mapped top-level window as xdotool reports it.
struct DesktopWindow {
    QString id;
    QString name;
    QRect frame;
};

// The visible windows of process `pid`, and the visible windows whose name matches `pattern`.
QList<DesktopWindow> visibleWindowsOf(const HeadlessDesktop& desktop, qint64 pid);
QList<DesktopWindow> visibleWindowsNamed(const HeadlessDesktop& desktop, const QString& pattern);

// One Notify call as a monitor on the bus saw it, with the id the server returned.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    int urgency = -1;
    QString soundName;
    std::optional<uint> returnedId;
};

// Reads the output of `dbus-monitor` watching Notify calls and method returns.
QList<NotifyCall> readNotifyCalls(const QString& monitorLog);

// Free space of "/" in decimal GB, as the program measures it.
double freeGBOfRoot();

// Parses a size as formatGB writes it ("81,4 GB", "150 GB"); NaN when it is none.
double parseShownGB(const QString& text);
