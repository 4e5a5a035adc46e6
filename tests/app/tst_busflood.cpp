// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostWatcher.h"
#include "PrivateBus.h"
#include "platform/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The real program's tray item on a private session bus, flooded by a second program with
// Properties.Get(IconPixmap) calls that it never waits for: the program stays small and answers
// a later call.

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kFlood = QStringLiteral(BUS_FLOOD_PROGRAM);
constexpr qint64 kMegabyte = 1024 * 1024;

// Resident memory of `pid` in bytes, or -1.
qint64 residentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace

class TestBusFlood : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void aFloodOfGetsLeavesTheProgramSmallAndAnswering_data();
    void aFloodOfGetsLeavesTheProgramSmallAndAnswering();

private:
    QDBusMessage getIconPixmap(int timeoutMs) const;

    PrivateBus bus_;
    QString address_;
    TrayHost host_;
    QTemporaryDir home_;
    QProcess program_;
    QString item_; // the program's unique name on the bus
};

void TestBusFlood::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QVERIFY(home_.isValid());
    registerStatusNotifierTypes();
    // The bus logs every call past its limit of pending replies, to the null device.
    QVERIFY2(bus_.start(), "dbus-daemon did not start");
    address_ = bus_.address();
    QVERIFY2(host_.start(address_), "the tray host did not start");
}

void TestBusFlood::cleanupTestCase() {
    host_.stop();
    bus_.stop();
}

// The real program, with a home of the test's own, on the private bus where the test is the host.
void TestBusFlood::init() {
    const qsizetype registered = host_.watcher->registeredItems().size();
    const QString config = home_.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/halvory")));
    QFile preferences(config + QStringLiteral("/halvory/halvory.conf"));
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.write("[General]\ndidSetupLogin=true\n");
    preferences.close();
    const QString runtime = home_.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home_.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.start(kProgram, {});
    QVERIFY(program_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(host_.watcher->registeredItems().size() > registered, 20000);
    item_ = host_.watcher->registeredItems().last();
}

void TestBusFlood::cleanup() {
    if (program_.state() != QProcess::NotRunning) {
        program_.terminate();
        if (!program_.waitForFinished(10000))
            program_.kill();
        program_.waitForFinished();
    }
}

QDBusMessage TestBusFlood::getIconPixmap(int timeoutMs) const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(item_, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    return host_.bus.call(get, QDBus::Block, timeoutMs);
}

void TestBusFlood::aFloodOfGetsLeavesTheProgramSmallAndAnswering_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("calls that ask for no reply") << QStringLiteral("no-reply");
    QTest::newRow("calls whose replies nobody waits for") << QStringLiteral("unread");
}

// About 10,000 calls a second for 10 seconds; each answer would carry about 35 KB of pixmaps.
void TestBusFlood::aFloodOfGetsLeavesTheProgramSmallAndAnswering() {
    QFETCH(QString, mode);
    const QDBusMessage first = getIconPixmap(25000);
    QCOMPARE(first.type(), QDBusMessage::ReplyMessage);
    const qint64 pid = program_.processId();
    const qint64 before = residentBytes(pid);
    QVERIFY(before > 0);

    QProcess flood;
    flood.start(kFlood, {address_, item_, QStringLiteral("10000"), QStringLiteral("10"), mode});
    QVERIFY(flood.waitForStarted());
    qint64 most = before;
    while (!flood.waitForFinished(200)) {
        most = std::max(most, residentBytes(pid));
        QVERIFY2(most < 100 * kMegabyte, qPrintable(QStringLiteral("%1 MB").arg(most / kMegabyte)));
    }
    QCOMPARE(flood.exitCode(), 0);
    const QByteArray sent = flood.readAllStandardOutput().trimmed();

    // A later call is answered, with the icon, once the program has drained the flood's calls
    // it still holds; before, no call was answered at all.
    QElapsedTimer answered;
    answered.start();
    const QDBusMessage next = getIconPixmap(25000);
    const qint64 waited = answered.elapsed();
    most = std::max(most, residentBytes(pid));
    qInfo("%s calls sent; resident memory %lld MB before, at most %lld MB; the next call answered after %lld ms",
          sent.constData(), before / kMegabyte, most / kMegabyte, waited);
    QCOMPARE(next.type(), QDBusMessage::ReplyMessage);
    QVERIFY(!qdbus_cast<StatusNotifierPixmaps>(next.arguments().value(0).value<QDBusVariant>().variant()).isEmpty());
    QVERIFY2(most < 100 * kMegabyte, qPrintable(QStringLiteral("%1 MB").arg(most / kMegabyte)));
    QCOMPARE(program_.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestBusFlood)
#include "tst_busflood.moc"
