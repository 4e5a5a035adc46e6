// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AlertAnswerer.h"
#include "AppDelegate.h"
#include "AppId.h"
#include "FakeClock.h"
#include "HeadlessDesktop.h"
#include "NoFolderMeasure.h"
#include "Preferences.h"
#include "platform/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The title is the same whichever way a warning goes out, so these texts are compared both with
// the Notify summary and with the alert's message.
const QString kYellowTitle = QStringLiteral("🟡 SSD-Speicher wird knapp");
const QString kRedTitle = QStringLiteral("🔴 SSD fast voll!");

// One Notify call as dbus-monitor printed it.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    // Keys and labels alternate, so one action takes two entries: "default" and then "Speicher
    // freigeben …".
    QStringList actions;
    // Stays -1 when the call carries no urgency hint, which keeps a missing hint apart from a real
    // value. The tests expect 1 for yellow and 2 for red.
    int urgency = -1;
    QString soundName;
    QString desktopEntry;
    int expireTimeout = 0;
};

// Finds each Notify header, cuts the log into blocks from there to the next message, and picks the
// arguments out of a block by type and order. A call still being printed is left out, so callers
// can poll while dbus-monitor writes, and the last entry returned is a whole one.
QList<NotifyCall> parseMonitor(const QString& log) {
    QList<NotifyCall> calls;
    static const QRegularExpression header(QStringLiteral("^method call .*member=Notify$"),
                                           QRegularExpression::MultilineOption);
    // Anchored to the line start, so a hint's value, printed after the word "variant", is no
    // match. Hint keys and action strings do match, but they come after the four texts that are
    // read by position.
    static const QRegularExpression stringLine(QStringLiteral("^\\s*string \"(.*)\"$"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression uintLine(QStringLiteral("^\\s*uint32 (\\d+)$"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression intLine(QStringLiteral("^\\s*int32 (-?\\d+)$"),
                                            QRegularExpression::MultilineOption);
    // The key and its variant stand on separate lines of the log; \s* spans the line break between
    // them. The same holds for the two patterns that follow.
    static const QRegularExpression urgency(QStringLiteral("string \"urgency\"\\s*variant\\s+byte (\\d+)"));
    static const QRegularExpression sound(QStringLiteral("string \"sound-name\"\\s*variant\\s+string \"([^\"]*)\""));
    static const QRegularExpression desktopEntry(
        QStringLiteral("string \"desktop-entry\"\\s*variant\\s+string \"([^\"]*)\""));
    static const QRegularExpression actionsBlock(QStringLiteral("array \\[([^\\]]*)\\]"));

    auto match = header.globalMatch(log);
    QList<qsizetype> starts;
    while (match.hasNext())
        starts << match.next().capturedStart();
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = log.indexOf(QLatin1String("\nmethod "), starts[i] + 1);
        const qsizetype signalEnd = log.indexOf(QLatin1String("\nsignal "), starts[i] + 1);
        // The last block runs to the end of the log. indexOf gives -1 where no further message
        // follows, so negative candidates are passed over and the nearer of the others wins.
        qsizetype stop = log.size();
        for (qsizetype candidate : {end, signalEnd})
            if (candidate >= 0 && candidate < stop)
                stop = candidate;
        const QString block = log.mid(starts[i], stop - starts[i]);

        NotifyCall call;
        QStringList strings;
        auto s = stringLine.globalMatch(block);
        while (s.hasNext())
            strings << s.next().captured(1);
        if (strings.size() < 4)
            continue; // not printed completely yet
        call.appName = strings[0];
        call.appIcon = strings[1];
        call.summary = strings[2];
        call.body = strings[3];
        // The first line holding a plain uint32 is replaces_id, since that is the second argument
        // of Notify and the first of its type.
        call.replacesId = uintLine.match(block).captured(1).toUInt();
        const QRegularExpressionMatch expire = intLine.match(block);
        // expire_timeout is the last argument of Notify. Until it is in the log the hints may be
        // cut off, so the call is not counted yet.
        if (!expire.hasMatch())
            continue;
        call.expireTimeout = expire.captured(1).toInt();
        // The actions come before the hints in the call, so the first array in the block is
        // theirs. Searching within it keeps the hint keys out of the list.
        auto a = stringLine.globalMatch(actionsBlock.match(block).captured(1));
        while (a.hasNext())
            call.actions << a.next().captured(1);
        const QRegularExpressionMatch u = urgency.match(block);
        call.urgency = u.hasMatch() ? u.captured(1).toInt() : -1;
        call.soundName = sound.match(block).captured(1);
        call.desktopEntry = desktopEntry.match(block).captured(1);
        calls << call;
    }
    return calls;
}

} // namespace

// Counts the D-Bus signals connected to hit().
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    // D-Bus signals are connected by signature, so the parameters have to fit ActionInvoked's id
    // and action key, even though neither is looked at.
    void hit(uint, const QString&) { ++count; }
};

// A delegate whose warnings go to the desktop's real notification server.
struct DesktopRig {
    FakeClock clock;
    DBusNotifier notifier;
    // Empty until the first check(); the probe hands it to the delegate as it stands at that
    // moment.
    std::optional<Capacity> capacity;
    // Must stay the last member: its initializer calls services(), which takes the addresses of
    // the members above, and being destroyed first it never outlives them. The probe also captures
    // this, so a rig has to stay where it was built.
    AppDelegate delegate{services()};

    AppServices services() {
        AppServices s;
        s.clock = &clock;
        s.notifier = &notifier;
        s.probe = [this] { return capacity; };
        s.measureFolders = measureNothing();
        return s;
    }

    // Sets the free space and has the monitor look at once. GB are decimal: 63.04 becomes
    // 63,040,000,000 bytes. Rounding, not truncating, keeps a product that falls just under a
    // whole number from losing a byte.
    void check(double freeGB) {
        capacity = Capacity{std::llround(freeGB * 1e9), 0, std::llround(494.4e9)};
        delegate.monitor().checkNow();
    }
};

// The test functions share one desktop, one server and one growing log, and they depend on their
// order: the first two need the server running, the third stops it, the fourth needs it gone, and
// the last starts it again. A new test has to leave the server as the next one expects it.
class NotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HeadlessDesktop> desktop_;
    QString monitorLog_;

    // Reads the whole log anew, with the calls of earlier tests in it. That is why tests note the
    // size first and compare with before + n. A log that can't be opened counts as no calls.
    QList<NotifyCall> notifyCalls() const {
        QFile file(monitorLog_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return parseMonitor(QString::fromUtf8(file.readAll()));
    }

    // Asks the server itself, so it tells what is on display now, while notifyCalls() tells what
    // was sent. Output that is no number gives 0.
    int displayed() const {
        return desktop_->runTool(QStringLiteral("dunstctl"), {"count", "displayed"}).trimmed().toInt();
    }

    // Where the server should show the warning, an alert means the notifier gave up on it (a slow
    // server, say). Answering it keeps the test from waiting on a modal box until it times out.
    struct NoAlert {
        AlertAnswerer answerer{QDialogButtonBox::AcceptRole, true};
        // Runs even when a failed check leaves the test function early, so the output still tells
        // that an alert took the notification's place.
        ~NoAlert() {
            if (answerer.answered)
                qWarning("an alert was shown instead of a notification: %s", qPrintable(answerer.message));
        }
        bool shown() const { return answerer.answered; }
    };

    // Asks the bus whether the name has an owner, which does not start a server. Tests also use it
    // as a round trip to the bus.
    bool serverPresent() const {
        return QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
            .value();
    }

private slots:
    void initTestCase() {
        desktop_ = std::make_unique<HeadlessDesktop>(HeadlessDesktop::Options{false, true});
        QString error;
        QVERIFY2(desktop_->start(&error), qPrintable(error));
        // Before anything in this process opens the session bus.
        desktop_->applyToThisProcess();
        monitorLog_ = desktop_->workDir() + QStringLiteral("/notify.log");
        QVERIFY(desktop_->spawn(QStringLiteral("dbus-monitor"),
                                {QStringLiteral("--session"),
                                 QStringLiteral("interface='org.freedesktop.Notifications',member='Notify'")},
                                monitorLog_) > 0);
        // The monitor prints its own connection's signals first: then it is listening.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(monitorLog_).size() > 0, 15000);

        // The expected levels and texts rest on these limits: 63.04 GB is under 80 but not under
        // 50, so yellow; 42.3 GB is under 50, so red.
        Preferences().setThresholds(80, 50);
        Preferences().setShowValueInTray(true);
    }

    void cleanupTestCase() { desktop_.reset(); }

    void warningsReachTheServerAndReplaceEachOther() {
        NoAlert noAlert;
        QVERIFY(serverPresent());
        const qsizetype before = notifyCalls().size();
        DesktopRig rig;

        rig.check(63.04);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 1, 15000);
        const NotifyCall yellow = notifyCalls().last();
        QCOMPARE(yellow.appName, QStringLiteral("Halvory"));
        // 0 asks for a new notification; this rig has shown none that could be replaced.
        QCOMPARE(yellow.replacesId, 0u);
        // The server finds our launcher and icon by the application id.
        QCOMPARE(yellow.appIcon, QString::fromLatin1(kAppId));
        QCOMPARE(yellow.desktopEntry, QString::fromLatin1(kAppId));
        QCOMPARE(yellow.summary, kYellowTitle);
        QCOMPARE(yellow.body, QStringLiteral("Noch 63,0 GB frei (unter 80,0 GB)."));
        QCOMPARE(yellow.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Speicher freigeben …")}));
        QCOMPARE(yellow.urgency, 1);
        QCOMPARE(yellow.soundName, QStringLiteral("message-new-instant"));
        QCOMPARE(yellow.expireTimeout, -1);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);

        // Within four hours a second yellow check sends nothing; the red one that follows is the
        // next call the server sees, and it replaces the yellow notification.
        rig.clock.advance(3600);
        rig.check(63.04);
        rig.clock.advance(60);
        rig.check(42.3);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 2, 15000);
        const NotifyCall red = notifyCalls().last();
        QCOMPARE(red.summary, kRedTitle);
        QCOMPARE(red.body, QStringLiteral("Nur noch 42,3 GB frei (unter 50,0 GB). Bitte dringend Speicher freigeben."));
        QCOMPARE(red.urgency, 2);
        QCOMPARE(red.soundName, QStringLiteral("dialog-warning"));
        // The log holds our calls but not the server's answers, so the id itself is compared
        // further down, with the one in the server's history.
        QVERIFY(red.replacesId != 0);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);

        // A click on it reaches the cleanup window.
        QSignalSpy clicks(&rig.notifier, &Notifier::activated);
        QVERIFY(desktop_->invokeDefaultAction());
        QVERIFY(clicks.wait(15000));
        QCOMPARE(clicks.first().first().toString(), QStringLiteral("ssd-warning"));
        QTRY_VERIFY(rig.delegate.cleanup().controller());

        // One notification in all: the red text under the yellow one's id.
        const QJsonArray history = desktop_->notificationHistory();
        QCOMPARE(history.size(), 1);
        const QJsonObject shown = history.first().toObject();
        QCOMPARE(shown.value(QStringLiteral("summary")).toString(), kRedTitle);
        QCOMPARE(shown.value(QStringLiteral("appname")).toString(), QStringLiteral("Halvory"));
        QCOMPARE(uint(shown.value(QStringLiteral("id")).toInteger()), red.replacesId);
        // Counted once more at the end: had the held-back yellow warning gone out as well, there
        // would be three calls by now.
        QCOMPARE(notifyCalls().size(), before + 2);
        QVERIFY(!noAlert.shown());
    }

    void onlyClicksOnOurNotificationsFromTheServerCount() {
        NoAlert noAlert;
        QVERIFY(serverPresent());
        const qsizetype before = notifyCalls().size();
        DesktopRig rig;
        QSignalSpy clicks(&rig.notifier, &Notifier::activated);
        rig.check(63.04);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);

        // Another program on the bus sends ActionInvoked for every id ours could have, both to
        // everyone and to us directly.
        QDBusConnection forger = QDBusConnection::connectToBus(desktop_->sessionBusAddress(), QStringLiteral("forger"));
        QVERIFY(forger.isConnected());
        const QString us = QDBusConnection::sessionBus().baseService();
        for (uint id = 1; id <= 64; ++id) {
            QDBusMessage broadcast = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                                QStringLiteral("org.freedesktop.Notifications"),
                                                                QStringLiteral("ActionInvoked"));
            broadcast << id << QStringLiteral("default");
            QVERIFY(forger.send(broadcast));
            QDBusMessage direct = QDBusMessage::createTargetedSignal(
                us, QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("ActionInvoked"));
            direct << id << QStringLiteral("default");
            QVERIFY(forger.send(direct));
        }
        // Once the bus answers the forger, it has passed the forged signals on to us; a call of
        // ours to the bus returns after they are queued here too.
        QVERIFY(forger.interface()->isServiceRegistered(us).value());
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(us).value());
        // No click is expected, so there is nothing to wait for; the events are run by hand before
        // the count is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);

        // A click on another program's notification is not ours either.
        QDBusMessage foreign = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // The order and types have to match Notify's signature: 0u for the unsigned id, a uchar
        // for the urgency byte, an int for the timeout. Urgency 2 is what puts this one above our
        // yellow warning.
        foreign << QStringLiteral("Fremd") << 0u << QString() << QStringLiteral("Fremd") << QString()
                << QStringList{QStringLiteral("default"), QStringLiteral("x")}
                << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}} << -1;
        const QDBusMessage foreignId = forger.call(foreign);
        QCOMPARE(foreignId.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 2, 15000);
        SignalCounter foreignClicks;
        QVERIFY(forger.connect(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"),
                               QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                               &foreignClicks, SLOT(hit(uint, QString))));
        // The server lists the critical foreign notification above our yellow one.
        QVERIFY(desktop_->invokeDefaultAction());
        // The foreign click has to be seen first. Without that, a count of 0 on our side could
        // just mean that no click had happened yet.
        QTRY_COMPARE_WITH_TIMEOUT(foreignClicks.count, 1, 15000);
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(us).value());
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);
        QVERIFY(!rig.delegate.cleanup().controller());
        desktop_->runTool(QStringLiteral("dunstctl"), {QStringLiteral("close")}); // the foreign one
        // With one notification left on display, the next default action can only hit ours.
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);

        // The server's own click on ours does count, once.
        QVERIFY(desktop_->invokeDefaultAction());
        QVERIFY(clicks.wait(15000));
        QCOMPARE(clicks.size(), 1);
        QTRY_VERIFY(rig.delegate.cleanup().controller());
        // Called for its effect, not its result: it takes the notification off the display, as the
        // restart test checks.
        desktop_->notificationHistory();
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
        QVERIFY(!noAlert.shown());
    }

    void aVanishedServerSendsTheNextWarningToTheAlert() {
        QVERIFY(serverPresent());
        const qsizetype before = notifyCalls().size();
        DesktopRig rig;
        {
            // The block ends this answerer before the next one is made, because from then on an
            // alert is expected and a different button is to be pressed.
            NoAlert noAlert;
            rig.check(63.04);
            QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 1, 15000);
            QVERIFY(!noAlert.shown());
        }

        desktop_->stopNotifications();
        QTRY_VERIFY_WITH_TIMEOUT(!serverPresent(), 15000);
        // ActionRole presses "Speicher freigeben …", which has to open the cleanup window just as
        // a click on a notification does.
        AlertAnswerer answerer(QDialogButtonBox::ActionRole);
        // A minute is enough here: the change from yellow to red is reported without waiting out
        // the four hours.
        rig.clock.advance(60);
        rig.check(42.3);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered, 15000);
        QCOMPARE(answerer.message, kRedTitle);
        QCOMPARE(answerer.informative,
                 QStringLiteral("Nur noch 42,3 GB frei (unter 50,0 GB). Bitte dringend Speicher freigeben."));
        QCOMPARE(answerer.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Speicher freigeben …")}));
        QTRY_VERIFY(rig.delegate.cleanup().controller());
        // Nothing was sent to a server, and none was started for us.
        QCOMPARE(notifyCalls().size(), before + 1);
        QVERIFY(!serverPresent());
    }

    // Relies on the test before it having stopped the server.
    void withoutAnyServerEveryWarningIsAnAlert() {
        QVERIFY(!serverPresent());
        DesktopRig rig;
        AlertAnswerer first(QDialogButtonBox::AcceptRole);
        rig.check(63.04);
        QTRY_VERIFY_WITH_TIMEOUT(first.answered, 15000);
        QCOMPARE(first.message, kYellowTitle);
        QCOMPARE(first.informative, QStringLiteral("Noch 63,0 GB frei (unter 80,0 GB)."));
        QVERIFY(!rig.delegate.cleanup().controller()); // "OK" only closes

        AlertAnswerer second(QDialogButtonBox::ActionRole);
        // One second past four hours (4 × 3600 = 14400), so the same yellow level is due for
        // another warning.
        rig.clock.advance(14401);
        rig.check(63.04);
        QTRY_VERIFY_WITH_TIMEOUT(second.answered, 15000);
        QCOMPARE(second.message, kYellowTitle);
        QTRY_VERIFY(rig.delegate.cleanup().controller());
    }

    void aRestartedServerGetsAFreshNotification() {
        NoAlert noAlert;
        QString error;
        QVERIFY2(desktop_->startNotifications(&error), qPrintable(error));
        const qsizetype before = notifyCalls().size();
        DesktopRig rig;
        rig.check(63.04);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);

        // The server goes and another takes its place: the old id means nothing to it.
        desktop_->stopNotifications();
        QVERIFY2(desktop_->startNotifications(&error), qPrintable(error));
        rig.check(42.3);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 2, 15000);
        QCOMPARE(notifyCalls().last().summary, kRedTitle);
        // Had the notifier kept the id from the first server, it would be sent here in place of 0.
        QCOMPARE(notifyCalls().last().replacesId, 0u);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 15000);

        // Closed by the user, the next warning starts a new notification. The server has told the
        // bus before it answers; a call of ours to the bus then brings that news here.
        desktop_->notificationHistory();
        QCOMPARE(displayed(), 0);
        QVERIFY(serverPresent());
        QCoreApplication::processEvents();
        // The level stays red this time, so the four hours have to pass before a third call goes
        // out.
        rig.clock.advance(14401);
        rig.check(42.3);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), before + 3, 15000);
        QCOMPARE(notifyCalls().last().replacesId, 0u);
        QVERIFY(!noAlert.shown());
    }
};

QTEST_MAIN(NotificationsTest)
#include "tst_notifications.moc"
