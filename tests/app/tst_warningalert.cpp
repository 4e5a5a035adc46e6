// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "ModalAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QtTest>

namespace {

// The warning alerts on screen now.
QWidgetList openAlerts() {
    // Closed alerts can stay among the top-level widgets until they are deleted, so only visible
    // ones count.
    QWidgetList alerts;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String("alert"))
            alerts += window;
    return alerts;
}

QImage iconOf(QWidget* box) {
    auto* icon = box->findChild<QLabel*>(QStringLiteral("alertIcon"));
    return icon ? icon->pixmap().toImage() : QImage();
}

QImage standardIcon(QWidget* box, QStyle::StandardPixmap which) {
    // Images are equal only if size and pixels match, so this must ask the box's own style for the
    // size the alert uses.
    return box->style()->standardIcon(which).pixmap(48, 48).toImage();
}

} // namespace

// Where notifications are not allowed, warnings are modal alerts, and the checks go on under an
// open one. A warning that comes then must not stack a second alert over the first.
class TestWarningAlert : public QObject {
    Q_OBJECT
private slots:
    void init() { clearPreferences(); }

    void aWarningWhileTheAlertIsOpenUpdatesIt_data() {
        QTest::addColumn<double>("firstGB");
        QTest::addColumn<double>("secondGB");
        QTest::addColumn<double>("laterSeconds");
        QTest::addColumn<QDialogButtonBox::ButtonRole>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<bool>("critical");
        // 63.04 is below the yellow 80 and 42.3 below the red 50, so the level changes and a
        // minute is enough for the second warning.
        QTest::newRow("yellow, then red: the alert turns red; OK closes it")
            << 63.04 << 42.3 << 60.0 << QDialogButtonBox::AcceptRole << "🔴 SSD fast voll!"
            << "Nur noch 42,3 GB frei (unter 50,0 GB). Bitte dringend Speicher freigeben." << true;
        // Both figures are red, so only time brings the second warning: 14401 s is one second more
        // than four hours (4 × 3600).
        QTest::newRow("red, then the reminder four hours on: the newer figure; freeing space opens cleanup once")
            << 42.3 << 38.0 << 14401.0 << QDialogButtonBox::ActionRole << "🔴 SSD fast voll!"
            << "Nur noch 38,0 GB frei (unter 50,0 GB). Bitte dringend Speicher freigeben." << true;
        QTest::newRow("yellow, then the yellow reminder: stays a warning")
            << 63.04 << 61.0 << 14401.0 << QDialogButtonBox::AcceptRole << "🟡 SSD-Speicher wird knapp"
            << "Noch 61,0 GB frei (unter 80,0 GB)." << false;
    }
    void aWarningWhileTheAlertIsOpenUpdatesIt() {
        QFETCH(double, firstGB);
        QFETCH(double, secondGB);
        QFETCH(double, laterSeconds);
        QFETCH(QDialogButtonBox::ButtonRole, answer);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        QFETCH(bool, critical);
        AppRig rig;
        rig.notifier.allowed = false;

        int mostOpen = 0;
        bool secondChecked = false;
        SeenAlert seen;
        QString iconShown;
        QTimer watch;
        int ticks = 0;
        // Runs inside the first alert's modal loop, as the periodic check would.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QWidgetList alerts = openAlerts();
            // Counted on each tick, before the early returns, so a second alert shows up here even
            // if it closes again before the end.
            mostOpen = std::max(mostOpen, int(alerts.size()));
            if (alerts.isEmpty())
                return;
            if (!secondChecked) {
                secondChecked = true;
                // Clock and figure move before the check, so that it sees both. The return then
                // gives the alert a later tick to show the new texts.
                rig.clock.advance(laterSeconds);
                rig.setFreeGB(secondGB);
                rig.delegate.monitor().checkNow();
                return;
            }
            // Once the second warning's texts show, answer the alert that holds them.
            for (QWidget* box : alerts) {
                const SeenAlert now = readAlert(box);
                // Ticks count only while the texts differ. After 500 of them, about 10 s at 20 ms
                // each, the alert is closed whatever it says: the test then fails on the
                // comparisons instead of waiting in the modal loop, and well before the 20 s limit
                // below.
                if (now.informative == informative || ++ticks > 500) {
                    seen = now;
                    if (iconOf(box) == standardIcon(box, QStyle::SP_MessageBoxCritical))
                        iconShown = QStringLiteral("critical");
                    else if (iconOf(box) == standardIcon(box, QStyle::SP_MessageBoxWarning))
                        iconShown = QStringLiteral("warning");
                    clickAlertButton(box, answer);
                    return;
                }
            }
        });
        // Must run before the first check, whose alert is answered only from this timer.
        watch.start(20);

        rig.setFreeGB(firstGB);
        rig.delegate.monitor().checkNow();
        QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 20000);
        QTRY_VERIFY(openAlerts().isEmpty());
        // Lets queued events run, so an alert that was only waiting would be open for the last
        // check.
        QCoreApplication::processEvents();
        watch.stop();

        // Both warnings were tried on the notifier first, which shows that the second was raised
        // and not held back.
        QCOMPARE(rig.notifier.turnedAway, 2);
        QCOMPARE(mostOpen, 1);
        QCOMPARE(seen.message, message);
        QCOMPARE(seen.informative, informative);
        QCOMPARE(iconShown, critical ? QStringLiteral("critical") : QStringLiteral("warning"));
        QCOMPARE(rig.delegate.cleanup().controller() != nullptr, answer == QDialogButtonBox::ActionRole);
        QVERIFY(openAlerts().isEmpty());
    }

    // Once answered, the next warning gets an alert of its own again.
    void afterTheAlertIsAnsweredTheNextWarningShowsAgain() {
        AppRig rig;
        rig.notifier.allowed = false;
        // The clock stands still, so the second warning comes from yellow turning red.
        for (const double freeGB : {63.04, 42.3}) {
            QString shown;
            ModalAnswer answer([&shown](QWidget* box) {
                shown = readAlert(box).message;
                clickAlertButton(box, QDialogButtonBox::AcceptRole);
            });
            rig.setFreeGB(freeGB);
            rig.delegate.monitor().checkNow();
            QTRY_VERIFY(!shown.isEmpty());
            // The first alert has to be gone before the next figure, or the second warning would
            // only update it.
            QTRY_VERIFY(openAlerts().isEmpty());
        }
        QCOMPARE(rig.notifier.turnedAway, 2);
    }
};

QTEST_MAIN(TestWarningAlert)
#include "tst_warningalert.moc"
