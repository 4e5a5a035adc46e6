// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AlertAnswerer.h"
#include "AppDelegate.h"
#include "AppRig.h"
#include "FakeClock.h"
#include "FakeNotifier.h"
#include "NoFolderMeasure.h"
#include "Preferences.h"
#include "ui/Badge.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Runs storage checks with chosen figures and compares what comes out: the level, warnings, menu
// rows, tool tip, tray icon and timer. A test builds a rig around an app delegate, sets what the
// probe will find and calls the monitor. It then reads the results back from the monitor, the tray
// or the fake notifier. Preferences are the state shared between tests, so they are reset before
// each one. The tray has an icon to look at only after show(), and the monitor a timer only after
// start(). Clicks and alerts come later, through the event loop.
const QColor kYellow(0xff, 0xcc, 0x00);
const QColor kRed(0xff, 0x3b, 0x30);

// Turns decimal gigabytes (1e9 bytes) into a Capacity, whose order is free, purgeable, total,
// while the parameters put the total second. Rounding instead of truncating keeps a product just
// under a whole byte from losing one.
Capacity figures(double freeGB, double totalGB = 494.4, double purgeableGB = 0) {
    return {std::llround(freeGB * 1e9), std::llround(purgeableGB * 1e9), std::llround(totalGB * 1e9)};
}

// One check of a scenario: the clock moves on by `after` seconds, then the probe finds
// `freeGB` (nothing when absent) and the check should post `expect` ("", "yellow" or "red").
struct Step {
    // Counted from the step before, not from the start of the scenario, so three steps of 0, 3600
    // and 7200 fall at 0, 3600 and 10800 seconds.
    double after;
    std::optional<double> freeGB;
    QString expect;
};

// Makes icons comparable: QIcon has no equality of its own, so tests compare pixels. The ratio of
// 1.0 keeps the screen's scaling out of the size, and the common format keeps two equal pictures
// from differing in storage alone.
QImage render(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Lets a list of steps be a column of a data table. The macro has to stand outside any namespace,
// so it cannot move up next to Step.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Level)

// The app rig, its probe finding nothing until a check hands it figures.
struct Rig : AppRig {
    // start() runs a check of its own. With figures already in place, that check could post a
    // warning and upset a test that counts them.
    Rig() { capacity.reset(); }

    // Puts the figures in place first, because the probe reads them during checkNow(). The check
    // is done when this returns, so callers compare results on the next line. The capacity stays
    // set afterwards, and a later check that does not come through here finds it again.
    void check(std::optional<double> freeGB, double totalGB = 494.4, double purgeableGB = 0) {
        capacity = freeGB ? std::optional<Capacity>(figures(*freeGB, totalGB, purgeableGB)) : std::nullopt;
        delegate.monitor().checkNow();
    }

    // Empty when nothing was posted, since last() must not be called on an empty list.
    QString lastTitle() const { return notifier.posted.isEmpty() ? QString() : notifier.posted.last().title; }
};

class StorageCheckTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QList<Step>>(); }

    // Qt Test calls this before every test and every data row, so thresholds left by one row do
    // not reach the next. setThresholds takes yellow first, then red.
    void init() {
        Preferences().setThresholds(80, 50);
        Preferences().setShowValueInTray(true);
        Preferences().setIntervalMinutes(5);
    }

    void classifiesStrictlyAgainstBothThresholds_data() {
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("yellow");
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<Level>("level");
        QTest::newRow("Just below the red threshold is red") << 50.0 << 80.0 << 49.99 << Level::red;
        QTest::newRow("Exactly the red threshold is yellow") << 50.0 << 80.0 << 50.0 << Level::yellow;
        QTest::newRow("Just below the yellow threshold is yellow") << 50.0 << 80.0 << 79.99 << Level::yellow;
        QTest::newRow("Exactly the yellow threshold is ok") << 50.0 << 80.0 << 80.0 << Level::ok;
        QTest::newRow("Far above both is ok") << 50.0 << 80.0 << 400.0 << Level::ok;
        QTest::newRow("Nothing free is red") << 50.0 << 80.0 << 0.0 << Level::red;
        // A hand-edited pair that would switch the yellow warning off counts as the defaults, 80 and 50.
        QTest::newRow("With yellow under red, the defaults hold: 45 is red") << 60.0 << 40.0 << 45.0 << Level::red;
        // The row that tells the two readings apart: under the stored red of 60, 55 would be red,
        // and only the default pair makes it yellow. 45 is red and 80 is ok either way.
        QTest::newRow("With yellow under red, the defaults hold: 55 is yellow")
            << 60.0 << 40.0 << 55.0 << Level::yellow;
        QTest::newRow("With yellow under red, the defaults hold: 80 is ok") << 60.0 << 40.0 << 80.0 << Level::ok;
        // Taken as stored, 50 is not below 50 and would be ok. It is yellow only because the
        // defaults put the yellow threshold at 80.
        QTest::newRow("With equal thresholds, the defaults hold: 50 is yellow")
            << 50.0 << 50.0 << 50.0 << Level::yellow;
    }
    void classifiesStrictlyAgainstBothThresholds() {
        QFETCH(double, red);
        QFETCH(double, yellow);
        QFETCH(double, freeGB);
        QFETCH(Level, level);
        // The table lists red first, the call takes yellow first. Swapping them would go unnoticed
        // in the 50 and 80 rows, where the reversed pair falls back to the defaults, which are the
        // same numbers. The row with 60, 40 and 45 would show it, coming out yellow instead of
        // red.
        Preferences().setThresholds(yellow, red);
        Rig rig;
        rig.check(freeGB);
        QCOMPARE(rig.delegate.monitor().level(), level);
    }

    // The free space stays at 70 while the thresholds move around it: below 80 it is yellow, above
    // 60 it is ok, below 75 it is red. The changes are made through other Preferences objects than
    // the rig's, while the monitor is already in use.
    void readsTheThresholdsAfreshAtEveryCheck() {
        Rig rig;
        rig.check(70);
        QCOMPARE(rig.delegate.monitor().level(), Level::yellow);
        Preferences().setThresholds(60, 50);
        rig.check(70);
        QCOMPARE(rig.delegate.monitor().level(), Level::ok);
        Preferences().setThresholds(90, 75);
        rig.check(70);
        QCOMPARE(rig.delegate.monitor().level(), Level::red);
    }

    // A hand edit of the file, written in place, takes effect at the next check without a restart:
    // the level, the menu's threshold row and the timer follow it.
    void aHandEditTakesEffectAtTheNextCheck() {
        Rig rig;
        // Needed for the timer compared below, which does not exist before the start. The check
        // made here finds nothing, so the level comes from the next line.
        rig.delegate.monitor().start();
        rig.check(70);
        QCOMPARE(rig.delegate.monitor().level(), Level::yellow);
        editPreference("yellowGB", "60");
        editPreference("intervalMinutes", "15");
        // The old numbers still stand here, because the edit alone changes nothing on screen until
        // a check reads the file.
        QCOMPARE(rig.delegate.tray().thresholdAction()->text(),
                 QStringLiteral("Warnung: Gelb < 80,0 GB · Rot < 50,0 GB"));
        rig.check(70);
        QCOMPARE(rig.delegate.monitor().level(), Level::ok);
        QCOMPARE(rig.delegate.tray().thresholdAction()->text(),
                 QStringLiteral("Warnung: Gelb < 60,0 GB · Rot < 50,0 GB"));
        // The interval is in milliseconds, so 15 minutes are 900'000.
        QCOMPARE(rig.delegate.monitor().timer()->interval(), 15 * 60'000);
        QVERIFY(rig.delegate.tray().intervalSubmenu()->actions().at(2)->isChecked());
    }

    void warnsByTheTransitionTable_data() {
        QTest::addColumn<QList<Step>>("steps");
        // Four hours in seconds, the span after which an unchanged warning level is reminded of.
        const double hours4 = 14400;
        QTest::newRow("A first check at yellow warns at once, later yellows within four hours stay silent")
            << QList<Step>{{0, 63, "yellow"}, {3600, 63, ""}, {7200, 63, ""}};
        // The checks fall at 0, 14400 and 14400.001 seconds. The limit itself is still silent, so
        // the comparison has to be a strict one.
        QTest::newRow("Exactly four hours after a yellow warning is no reminder, just past it is")
            << QList<Step>{{0, 63, "yellow"}, {hours4, 63, ""}, {0.001, 63, "yellow"}};
        QTest::newRow("Exactly four hours after a red warning is no reminder, just past it is")
            << QList<Step>{{0, 42, "red"}, {hours4, 42, ""}, {0.001, 42, "red"}};
        // The checks fall at 0, 14401, 28801 and 28802 seconds. The third is exactly 14400 after
        // the reminder and stays silent. Counted from the first warning it would be long overdue.
        QTest::newRow("A reminder restarts the four hours")
            << QList<Step>{{0, 63, "yellow"}, {hours4 + 1, 63, "yellow"}, {hours4, 63, ""}, {1, 63, "yellow"}};
        QTest::newRow("Yellow then red warns at once") << QList<Step>{{0, 63, "yellow"}, {60, 42, "red"}};
        // The second red comes 1200 seconds after the first warning, far inside the four hours. It
        // warns because the level got worse, not because time ran out.
        QTest::newRow("Red then yellow within four hours is silent, back to red warns at once")
            << QList<Step>{{0, 42, "red"}, {600, 63, ""}, {600, 42, "red"}};
        // The yellow checks fall at 7200, 14400 and 14401 seconds after the red warning. Stepping
        // down to yellow does not restart the span, and the reminder takes its text from the level
        // now, not from the level last warned of.
        QTest::newRow("After red, yellow reminds four hours after the red warning with the yellow texts")
            << QList<Step>{{0, 42, "red"}, {7200, 63, ""}, {7200, 63, ""}, {1, 63, "yellow"}};
        QTest::newRow("Yellow, ok, yellow warns again at once")
            << QList<Step>{{0, 63, "yellow"}, {60, 90, ""}, {60, 63, "yellow"}};
        QTest::newRow("Red, ok, red warns again at once") << QList<Step>{{0, 42, "red"}, {1, 90, ""}, {1, 42, "red"}};
        // The last step sits exactly on the yellow threshold of 80, which still counts as ok.
        QTest::newRow("Ok never warns") << QList<Step>{{0, 90, ""}, {hours4 * 2, 95, ""}, {1, 80, ""}};
        // If a failed probe counted as ok, the yellow after it would be a fresh one and warn again
        // after only 120 seconds.
        QTest::newRow("A failed probe between two yellows changes nothing and sends nothing")
            << QList<Step>{{0, 63, "yellow"}, {60, std::nullopt, ""}, {60, 63, ""}};
        // The last check is 14460 seconds after the red warning and so due. Had the failed probe
        // restarted the span, exactly 14400 would have passed and the step would be silent.
        QTest::newRow("A failed probe does not put off a reminder")
            << QList<Step>{{0, 42, "red"}, {60, std::nullopt, ""}, {hours4, 42, "red"}};
    }
    void warnsByTheTransitionTable() {
        QFETCH(QList<Step>, steps);
        Rig rig;
        QStringList expected;
        QStringList titles;
        for (const Step& step : steps) {
            rig.clock.advance(step.after);
            // Whether a step posted is told by the count, because a reminder carries the same
            // title as the warning before it.
            const qsizetype before = rig.notifier.posted.size();
            rig.check(step.freeGB);
            titles << (rig.notifier.posted.size() == before ? QString() : rig.lastTitle());
            expected << (step.expect == "yellow" ? QStringLiteral("🟡 SSD-Speicher wird knapp")
                         : step.expect == "red"  ? QStringLiteral("🔴 SSD fast voll!")
                                                 : QString());
        }
        // Both lists hold one entry per step, silent ones included, so the index in a failure is
        // the index of the step.
        QCOMPARE(titles, expected);
    }

    void recordsTheWarningTimeAndLevel() {
        Rig rig;
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), distantPast());
        rig.check(63);
        // The fake clock moves only when told to, so this is the very moment the check recorded.
        const QDateTime warned = rig.clock.now();
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), warned);
        QCOMPARE(rig.delegate.monitor().level(), Level::yellow);

        rig.clock.advance(600);
        rig.check(std::nullopt);
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), warned);
        QCOMPARE(rig.delegate.monitor().level(), Level::yellow);

        rig.check(42);
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), rig.clock.now());
        rig.clock.advance(600);
        rig.check(63);
        QCOMPARE(rig.delegate.monitor().level(), Level::yellow);
        // The clock stands at 1200 seconds, but the drop from red to yellow was silent, so the
        // time of the red warning at 600 seconds is kept.
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), warned.addSecs(600));

        rig.check(200);
        QCOMPARE(rig.delegate.monitor().level(), Level::ok);
        // Reaching ok forgets the last warning. The table above relies on this where yellow after
        // ok warns at once.
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), distantPast());
    }

    void writesTheInformationRows_data() {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<double>("totalGB");
        QTest::addColumn<double>("purgeableGB");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("purgeable");
        QTest::newRow("From 100 GB on sizes have no decimals") << 150.4 << 494.4 << 0.0 << "Frei: 150 GB von 494 GB"
                                                               << "Zusätzlich bereinigbar: 0,0 GB";
        QTest::newRow("Below 100 GB one decimal with a comma") << 45.6 << 494.4 << 0.0 << "Frei: 45,6 GB von 494 GB"
                                                               << "Zusätzlich bereinigbar: 0,0 GB";
        // 3.25 lies exactly between two tenths and is expected as the even one, 3,2. 63.04 shows
        // that the decimal stays even when it is zero.
        QTest::newRow("Purgeable space is shown in its own row") << 63.04 << 251.0 << 3.25 << "Frei: 63,0 GB von 251 GB"
                                                                 << "Zusätzlich bereinigbar: 3,2 GB";
    }
    void writesTheInformationRows() {
        QFETCH(double, freeGB);
        QFETCH(double, totalGB);
        QFETCH(double, purgeableGB);
        QFETCH(QString, info);
        QFETCH(QString, purgeable);
        Rig rig;
        // The rows are written even without a tray item.
        QVERIFY(!rig.delegate.tray().icon());
        rig.check(freeGB, totalGB, purgeableGB);
        QCOMPARE(rig.delegate.tray().infoAction()->text(), info);
        QCOMPARE(rig.delegate.tray().purgeableAction()->text(), purgeable);
    }

    void setsTheToolTip_data() {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("A whole number from 100 GB on") << 150.4 << "Halvory – 150 GB frei";
        QTest::newRow("One decimal below 100 GB, in German") << 45.6 << "Halvory – 45,6 GB frei";
        QTest::newRow("Also in a warning state") << 42.3 << "Halvory – 42,3 GB frei";
    }
    void setsTheToolTip() {
        QFETCH(double, freeGB);
        QFETCH(QString, toolTip);
        Rig rig;
        // The tool tip belongs to the tray item, and icon() is null until the tray is shown.
        rig.delegate.tray().show();
        rig.check(freeGB);
        QCOMPARE(rig.delegate.tray().icon()->toolTip(), toolTip);
    }

    void drawsTheTrayIconForTheState_data() {
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<bool>("showValue");
        QTest::addColumn<QIcon>("expected");
        // Red at 20 brings yellow to 40 in the test below, which makes 45.6 ok. With the usual 80
        // and 50 it would be red. Rows name the picture and text to choose, so this test does not
        // judge how a picture looks.
        QTest::newRow("Ok with the value: the drive with the whole number")
            << 20.0 << 45.6 << true << driveTrayIcon(QStringLiteral("46"));
        QTest::newRow("Ok without the value: the drive alone") << 20.0 << 45.6 << false << driveTrayIcon(QString());
        // 150.5 is a tie and is expected as the even neighbour, 150.
        QTest::newRow("Ok above 100 GB rounds to whole gigabytes")
            << 50.0 << 150.5 << true << driveTrayIcon(QStringLiteral("150"));
        QTest::newRow("Four digits of a large free space")
            << 50.0 << 1234.4 << true << driveTrayIcon(QStringLiteral("1234"));
        QTest::newRow("Yellow with the value: the number in black on yellow")
            << 50.0 << 63.04 << true << warningTrayIcon(QStringLiteral("63"), kYellow, Qt::black);
        QTest::newRow("Yellow without the value: the triangle on yellow")
            << 50.0 << 63.04 << false << warningTrayIcon(QString(), kYellow, Qt::black);
        QTest::newRow("Red with the value: the number in white on red")
            << 50.0 << 42.3 << true << warningTrayIcon(QStringLiteral("42"), kRed, Qt::white);
        QTest::newRow("Red without the value: the triangle on red")
            << 50.0 << 42.3 << false << warningTrayIcon(QString(), kRed, Qt::white);
    }
    void drawsTheTrayIconForTheState() {
        QFETCH(double, red);
        QFETCH(double, freeGB);
        QFETCH(bool, showValue);
        QFETCH(QIcon, expected);
        // Yellow has to stay above red, or the defaults would replace the pair.
        Preferences().setThresholds(red == 20.0 ? 40.0 : 80.0, red);
        Preferences().setShowValueInTray(showValue);
        Rig rig;
        rig.delegate.tray().show();
        // The total is raised to 2000 because one row has 1234.4 GB free, more than the usual
        // 494.4 in all.
        rig.check(freeGB, 2000);
        for (int size : {16, 22, 48})
            QCOMPARE(render(rig.delegate.tray().icon()->icon(), size), render(expected, size));
    }

    // Paints the icon into an area shaped like the badge instead of asking for a square pixmap,
    // and expects the number with its unit. 45.6 is below the red threshold of 50, hence white on
    // red.
    void aWideTraySlotGetsTheBadgeWithTheValue() {
        Rig rig;
        rig.delegate.tray().show();
        rig.check(45.6);
        const BadgeImage badge = badgeImage(QStringLiteral("46 GB"), kRed, Qt::white);
        const QImage expected = badge.toImage(1.0).convertToFormat(QImage::Format_ARGB32);
        QImage wide(expected.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Without this, those the icon leaves untouched would
        // make the comparison random.
        wide.fill(Qt::transparent);
        QPainter painter(&wide);
        rig.delegate.tray().icon()->icon().paint(&painter, wide.rect());
        // Painting has to be finished before the image is read.
        painter.end();
        QCOMPARE(wide, expected);
    }

    void aFailedProbeLeavesEverythingAsItWas() {
        Rig rig;
        rig.delegate.tray().show();
        // Purgeable space is not zero here, so a row wrongly set back to 0,0 GB would be noticed.
        rig.check(63, 494.4, 1.5);
        const QString info = rig.delegate.tray().infoAction()->text();
        const QString purgeable = rig.delegate.tray().purgeableAction()->text();
        const QString toolTip = rig.delegate.tray().icon()->toolTip();
        const QImage icon = render(rig.delegate.tray().icon()->icon(), 22);

        // Past the 14400 seconds of a reminder, so a failed check that still went through the
        // warning rules would post a second message.
        rig.clock.advance(20000);
        rig.check(std::nullopt);
        // Shows that the second check did reach the probe. Otherwise the unchanged values below
        // would prove nothing.
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.delegate.tray().infoAction()->text(), info);
        QCOMPARE(rig.delegate.tray().purgeableAction()->text(), purgeable);
        QCOMPARE(rig.delegate.tray().icon()->toolTip(), toolTip);
        QCOMPARE(render(rig.delegate.tray().icon()->icon(), 22), icon);
        QCOMPARE(rig.notifier.posted.size(), 1);
        QCOMPARE(rig.delegate.monitor().level(), Level::yellow);
    }

    void composesTheWarning_data() {
        QTest::addColumn<Level>("level");
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("sound");
        QTest::newRow("Red names the red threshold and is critical")
            << Level::red << 42.3 << 50.0 << "🔴 SSD fast voll!"
            << "Nur noch 42,3 GB frei (unter 50,0 GB). Bitte dringend Speicher freigeben." << 2 << "dialog-warning";
        QTest::newRow("Yellow names the yellow threshold, without decimals from 100 GB on")
            << Level::yellow << 63.04 << 120.0 << "🟡 SSD-Speicher wird knapp"
            << "Noch 63,0 GB frei (unter 120 GB)." << 1 << "message-new-instant";
        QTest::newRow("Any level but red gets the yellow texts")
            << Level::ok << 63.04 << 80.0 << "🟡 SSD-Speicher wird knapp"
            << "Noch 63,0 GB frei (unter 80,0 GB)." << 1 << "message-new-instant";
    }
    void composesTheWarning() {
        QFETCH(Level, level);
        QFETCH(double, freeGB);
        QFETCH(double, threshold);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(int, urgency);
        QFETCH(QString, sound);
        // A status carries no threshold, so the number in the text has to come from the
        // preferences. The row's value goes to the threshold its level names, and the other one is
        // chosen to keep yellow above red.
        if (level == Level::red)
            Preferences().setThresholds(80, threshold);
        else
            Preferences().setThresholds(threshold, 50);
        Rig rig;
        StorageStatus status;
        status.level = level;
        status.freeGB = freeGB;
        // Goes past the monitor, so the level need not fit the free space, and even ok can be
        // presented.
        rig.delegate.warnings().present(status);
        QCOMPARE(rig.notifier.posted.size(), 1);
        const Notifier::Message& message = rig.notifier.posted.first();
        QCOMPARE(message.identifier, QStringLiteral("ssd-warning"));
        QCOMPARE(message.title, title);
        QCOMPARE(message.body, body);
        QCOMPARE(int(message.urgency), urgency);
        QCOMPARE(message.soundName, sound);
        QCOMPARE(message.actionTitle, QStringLiteral("Speicher freigeben …"));
    }

    void everyWarningUsesTheSameIdentifier() {
        Rig rig;
        rig.check(63);
        rig.check(42);
        // One second past the four hours, so the unchanged red is reminded of and becomes the
        // third message.
        rig.clock.advance(14401);
        rig.check(42);
        QCOMPARE(rig.notifier.posted.size(), 3);
        for (const Notifier::Message& message : rig.notifier.posted)
            QCOMPARE(message.identifier, QStringLiteral("ssd-warning"));
    }

    void aClickOnTheWarningOpensTheCleanupWindowAfterwards() {
        Rig rig;
        rig.check(42);
        rig.notifier.click(QStringLiteral("ssd-warning"));
        QVERIFY(!rig.delegate.cleanup().controller()); // queued: the click's own handling ends first
        // Keeps the event loop running until the queued opening has happened.
        QTRY_VERIFY(rig.delegate.cleanup().controller());
    }

    void notAllowedShowsTheAlertInstead_data() {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<QDialogButtonBox::ButtonRole>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        QTest::newRow("Red, answered with OK: only closes")
            << 42.3 << QDialogButtonBox::AcceptRole << "🔴 SSD fast voll!"
            << "Nur noch 42,3 GB frei (unter 50,0 GB). Bitte dringend Speicher freigeben.";
        QTest::newRow("Yellow, answered with freeing space: opens the cleanup window")
            << 63.04 << QDialogButtonBox::ActionRole << "🟡 SSD-Speicher wird knapp"
            << "Noch 63,0 GB frei (unter 80,0 GB).";
    }
    void notAllowedShowsTheAlertInstead() {
        QFETCH(double, freeGB);
        QFETCH(QDialogButtonBox::ButtonRole, answer);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        Rig rig;
        rig.notifier.allowed = false;
        // Set up before the check, so that it is already there when the alert comes up.
        AlertAnswerer answerer(answer);
        rig.check(freeGB);
        // The check returns before the alert runs, and has already counted the warning.
        QVERIFY(!answerer.answered);
        QCOMPARE(rig.delegate.monitor().lastWarnedAt(), rig.clock.now());
        QTRY_VERIFY(answerer.answered);
        QCOMPARE(answerer.message, message);
        QCOMPARE(answerer.informative, informative);
        QCOMPARE(answerer.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Speicher freigeben …")}));
        // The answer has been acted on once the alert's call has returned.
        QTRY_COMPARE(rig.delegate.cleanup().controller() != nullptr, answer == QDialogButtonBox::ActionRole);
        // For the OK row the comparison above holds at once, as there is no window yet. Another
        // round of events gives a wrongly queued opening the chance to show before the same
        // comparison is made again.
        QCoreApplication::processEvents();
        QCOMPARE(rig.delegate.cleanup().controller() != nullptr, answer == QDialogButtonBox::ActionRole);
    }

    // Fills AppServices by hand, because the rig brings a fake notifier and this case must have
    // none. 42 GB is below the default 50, so the alert carries the red title.
    void withoutANotifierTheAlertShows() {
        AppServices services;
        services.measureFolders = measureNothing(); // no walk of the machine's home
        services.probe = [] { return std::optional<Capacity>(figures(42)); };
        AppDelegate delegate(services);
        AlertAnswerer answerer(QDialogButtonBox::AcceptRole);
        delegate.monitor().checkNow();
        QTRY_VERIFY(answerer.answered);
        QCOMPARE(answerer.message, QStringLiteral("🔴 SSD fast voll!"));
    }

    void aGoneDelegateDropsItsPendingAlert() {
        // The clock and the notifier are handed over as pointers, so they are declared outside the
        // block and outlive the delegate.
        FakeClock clock;
        FakeNotifier notifier;
        notifier.allowed = false;
        AlertAnswerer answerer(QDialogButtonBox::AcceptRole);
        {
            AppServices services;
            services.measureFolders = measureNothing(); // no walk of the machine's home
            services.clock = &clock;
            services.notifier = &notifier;
            services.probe = [] { return std::optional<Capacity>(figures(42)); };
            AppDelegate delegate(services);
            delegate.monitor().checkNow();
        }
        // Proves that a refusal was under way when the delegate went. Without it, the missing
        // alert could just mean that no warning was sent.
        QCOMPARE(notifier.turnedAway, 1);
        // The refusal arrives after the delegate is gone, and finds nobody to show an alert.
        QCoreApplication::processEvents();
        // An alert could be queued by the first round and only run in this one.
        QCoreApplication::processEvents();
        QVERIFY(!answerer.answered);
    }

    void keepsExactlyOneTimer() {
        Rig rig;
        QVERIFY(!rig.delegate.monitor().timer());
        rig.delegate.monitor().start();
        // A guarded pointer, because this timer is about to be replaced. It turns null once the
        // object is deleted, where a plain one would dangle.
        const QPointer<QTimer> first = rig.delegate.monitor().timer();
        QVERIFY(first && first->isActive());
        QCOMPARE(first->interval(), 5 * 60'000);
        QCOMPARE(first->timerType(), Qt::VeryCoarseTimer);
        QVERIFY(!first->isSingleShot());

        rig.preferences.setIntervalMinutes(15);
        QTimer* second = rig.delegate.monitor().timer();
        QVERIFY(second != first);
        // Deletion may come later through the event loop, so a timer that still exists is accepted
        // here as long as it no longer runs.
        QVERIFY(!first || !first->isActive());
        QVERIFY(second->isActive());
        QCOMPARE(second->interval(), 15 * 60'000);
        // Due a full interval after the second call, not at the first timer's time.
        QVERIFY(second->remainingTime() > 10 * 60'000);
        QTRY_VERIFY(!first); // the replaced timer is gone
    }

    void theTimerRunsTheCheck() {
        Rig rig;
        rig.delegate.monitor().start(); // its own check finds nothing
        QCOMPARE(rig.probes, 1);
        // Set directly and not through check(), which would run a check itself and hide whether
        // the timer did.
        rig.capacity = figures(63);
        // Fires the timer without waiting five minutes. The signal is private to QTimer and cannot
        // be emitted from here, but it can be invoked by name.
        QMetaObject::invokeMethod(rig.delegate.monitor().timer(), "timeout");
        QCOMPARE(rig.probes, 2);
        QCOMPARE(rig.notifier.posted.size(), 1);
    }

    void anOddStoredIntervalNeverMakesABusyLoop_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("interval");
        QTest::newRow("Zero minutes become one") << QByteArray("0") << 60'000;
        QTest::newRow("Negative minutes become one") << QByteArray("-5") << 60'000;
        // 0.5 minutes would be 30'000 milliseconds, which is lifted to the least allowed, 60'000.
        QTest::newRow("Half a minute becomes one") << QByteArray("0.5") << 60'000;
        QTest::newRow("Text falls back to five minutes") << QByteArray("often") << 5 * 60'000;
        // Comparisons with nan are false, so limits alone would not catch it. It is treated like
        // unreadable text and not moved to either end of the range.
        QTest::newRow("Not a number falls back to five minutes") << QByteArray("nan") << 5 * 60'000;
        QTest::newRow("An empty value falls back to five minutes") << QByteArray("") << 5 * 60'000;
        // A day is 86'400'000 milliseconds and fits an int, while 1e300 minutes do not. The limit
        // has to apply before the conversion, which is undefined for a double out of range.
        QTest::newRow("A huge number becomes a day") << QByteArray("1e300") << 24 * 60 * 60'000;
        QTest::newRow("Infinity becomes a day") << QByteArray("inf") << 24 * 60 * 60'000;
        QTest::newRow("An hour stays an hour") << QByteArray("60") << 60 * 60'000;
        // 2.5 minutes times 60'000 are 150'000, so fractions above one minute are kept.
        QTest::newRow("A decimal comma counts as a point") << QByteArray("2,5") << 150'000;
    }
    void anOddStoredIntervalNeverMakesABusyLoop() {
        QFETCH(QByteArray, stored);
        QFETCH(int, interval);
        // Written before the rig exists, so the odd value is already there when the monitor first
        // starts its timer.
        editPreference("intervalMinutes", stored);
        Rig rig;
        rig.delegate.monitor().start();
        QCOMPARE(rig.delegate.monitor().timer()->interval(), interval);
        QVERIFY(rig.delegate.monitor().timer()->isActive());
    }
};

// Supplies the application object and the event loop that the widgets, pixmaps and queued alerts
// of these tests depend on.
QTEST_MAIN(StorageCheckTest)
#include "tst_storagecheck.moc"
