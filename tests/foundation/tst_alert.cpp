// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Alert.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Runs `answer` on the alert once it is up, from inside its modal loop.
static void whenModal(std::function<void(QWidget*)> answer) {
    // The zero-delay timer fires only once an event loop runs, so this must be called before
    // runModal(), whose loop then delivers the answer. The lambda holds its own copy of `answer`
    // because whenModal() has long returned by then.
    QTimer::singleShot(0, qApp, [answer] {
        // Keeps processing events until the box is the active modal widget. Without the wait
        // `answer` could be handed a null pointer.
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        answer(QApplication::activeModalWidget());
    });
}

// Each test queues its answer with whenModal() first and then blocks in runModal(), which returns
// the code of the button that closed the box. Checks inside the lambdas therefore run while the
// box is open, and checks after runModal() run once it is closed.
class TestAlert : public QObject {
    Q_OBJECT
private slots:
    void buttonsAnswerByPosition_data() {
        // The column holds a zero-based position in the order of the addButton() calls. The answer
        // is 1000 plus that position, so position 1 gives 1001.
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("expected");
        QTest::newRow("the first button answers 1000") << 0 << 1000;
        QTest::newRow("the second button answers 1001") << 1 << 1001;
    }
    void buttonsAnswerByPosition() {
        QFETCH(int, clicked);
        QFETCH(int, expected);
        Alert alert;
        alert.messageText = QStringLiteral("Nachricht");
        alert.informativeText = QStringLiteral("Erklärung");
        alert.addButton(QStringLiteral("OK"));
        alert.addButton(QStringLiteral("Speicher freigeben …"));
        whenModal([clicked](QWidget* box) {
            QCOMPARE(box->findChild<QLabel*>(QStringLiteral("messageText"))->text(), QStringLiteral("Nachricht"));
            QCOMPARE(box->findChild<QLabel*>(QStringLiteral("informativeText"))->text(), QStringLiteral("Erklärung"));
            auto* first = box->findChild<QPushButton*>(QStringLiteral("alertButton0"));
            // The button added first must be the default one, whichever button this row clicks.
            QVERIFY(first->isDefault());
            // The buttons are found by object name, which ends in their position: a `clicked` of 1
            // looks up "alertButton1", the one added second.
            box->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(clicked))->click();
        });
        QCOMPARE(alert.runModal(), expected);
    }

    void returnTriggersTheFirstButtonAndEscapeCancels() {
        Alert alert;
        alert.addButton(QStringLiteral("Sichern"));
        alert.addButton(QStringLiteral("Abbrechen"));
        // The key goes to the box itself and not to a button, so the box has to route Return to
        // its first button.
        whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        QCOMPARE(alert.runModal(), kAlertFirstButton);
        // The same alert is run a second time. The single-shot timer of the first run is spent, so
        // a new answer has to be queued before runModal() is called again.
        whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(alert.runModal(), kAlertCancelled);
    }

    void theAccessoryTakesTheFocusAndOutlivesTheBox() {
        // Declared before the alert and so destroyed after it: the test keeps ownership, and the
        // alert gets only a raw pointer.
        auto accessory = std::make_unique<QLineEdit>();
        Alert alert;
        alert.setAccessoryView(accessory.get());
        alert.setInitialFirstResponder(accessory.get());
        whenModal([](QWidget* box) {
            auto* field = box->findChild<QLineEdit*>();
            QVERIFY(field);
            // Focus arrives only with the activation of the window, which may come later than the
            // box itself, hence the retrying comparison.
            QTRY_COMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, QStringLiteral("42"));
            // Return is pressed in the field, not on the box, and must still close it with the
            // first button's code, although this test added no button.
            QTest::keyClick(field, Qt::Key_Return);
        });
        QCOMPARE(alert.runModal(), kAlertFirstButton);
        QCOMPARE(accessory->text(), QStringLiteral("42"));
        // The box must have let go of the field. A widget deletes its children, so a field still
        // parented to the box would be deleted there and again by the unique_ptr.
        QVERIFY(accessory->parent() == nullptr);
    }

    void anErrorAlertHasOneOkButton() {
        Alert alert = Alert::fromError(QStringLiteral("Fehler"), QStringLiteral("Grund"));
        QCOMPARE(alert.style, AlertStyle::critical);
        whenModal([](QWidget* box) {
            // The search covers all descendants, so an extra button anywhere in the box would fail
            // here.
            QCOMPARE(box->findChildren<QPushButton*>().size(), 1);
            QCOMPARE(box->findChild<QPushButton*>(QStringLiteral("alertButton0"))->text(), QStringLiteral("OK"));
            box->findChild<QPushButton*>(QStringLiteral("alertButton0"))->click();
        });
        QCOMPARE(alert.runModal(), kAlertFirstButton);
    }

    // A newer warning takes the place of the one in the open box: texts, icon, nothing stacked.
    void refreshShowsNewTextsInTheOpenBox() {
        Alert alert;
        alert.messageText = QStringLiteral("Erste");
        alert.refresh(); // not running: nothing happens
        QWidgetList windows;
        // Capturing by reference works because the lambda runs inside runModal(), while both
        // locals are alive.
        whenModal([&alert, &windows](QWidget* box) {
            auto* message = box->findChild<QLabel*>(QStringLiteral("messageText"));
            auto* informative = box->findChild<QLabel*>(QStringLiteral("informativeText"));
            auto* icon = box->findChild<QLabel*>(QStringLiteral("alertIcon"));
            QVERIFY(message && informative && icon);
            // No informative text was set before the run, so its label exists but stays hidden
            // until refresh() gives it one.
            QVERIFY(!informative->isVisible());
            alert.style = AlertStyle::critical;
            alert.messageText = QStringLiteral("Zweite");
            alert.informativeText = QStringLiteral("Mehr dazu");
            alert.refresh();
            // `message` was looked up before refresh(), so this also shows that the existing label
            // is updated and not replaced by a new one.
            QCOMPARE(message->text(), QStringLiteral("Zweite"));
            QVERIFY(informative->isVisible());
            QCOMPARE(informative->text(), QStringLiteral("Mehr dazu"));
            // QPixmap has no comparison by content, so both sides are turned into images.
            QCOMPARE(icon->pixmap().toImage(),
                     box->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48).toImage());
            // The list also holds hidden top-level widgets, so only visible ones are collected. It
            // is taken while the box is open and checked after the run, where a size of 1 means
            // the box alone.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    windows += window;
            box->findChild<QPushButton*>(QStringLiteral("alertButton0"))->click();
        });
        QCOMPARE(alert.runModal(), kAlertFirstButton);
        QCOMPARE(windows.size(), 1);
        alert.refresh(); // the box is gone: nothing happens
    }
};

// The widgets, and the qApp used by whenModal(), need the application object that this macro
// creates before the tests run.
QTEST_MAIN(TestAlert)
#include "tst_alert.moc"
