// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Alert.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using Role = QDialogButtonBox::ButtonRole;

namespace {

// Runs `answer` on the alert once it is up, from inside its modal loop.
void whenModal(std::function<void(QWidget*)> answer) {
    // The zero timer is set before the caller reaches exec(), so it fires only once that modal
    // loop turns. The wait is there because the first turn may come before the box counts as the
    // active modal widget. A failed check returns from the lambda it stands in, not from the test
    // function.
    QTimer::singleShot(0, qApp, [answer] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        answer(QApplication::activeModalWidget());
    });
}

// The alert's button of `role`; null when it has none.
QPushButton* buttonOf(QWidget* box, Role role) {
    // The search covers all descendants, so the button box may sit at any depth in the alert.
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (!buttons)
        return nullptr;
    // The first button with the role wins, so a test that adds two of one role can reach only the
    // first through this helper.
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == role)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// One button to add. A data row holds a list of these and so describes a whole alert.
struct Choice {
    QString title;
    Role role;
};

// The application's style with the dialog button layout of another desktop.
class ButtonLayoutStyle final : public QProxyStyle {
public:
    explicit ButtonLayoutStyle(int layout) : layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // QDialogButtonBox asks the style for this hint when it arranges its buttons. Every other
        // hint goes on to the base style, so the order is all that changes.
        if (hint == SH_DialogButtonLayout)
            return layout_;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    int layout_;
};

} // namespace

// Lets addColumn and QFETCH carry the list. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace and after Choice is defined.
Q_DECLARE_METATYPE(QList<Choice>)

class TestAlert : public QObject {
    Q_OBJECT
private slots:
    void aClickAnswersWithTheButtonsRole_data() {
        QTest::addColumn<Role>("clicked");
        QTest::newRow("the accept button") << QDialogButtonBox::AcceptRole;
        // For the action and destructive roles QDialogButtonBox emits neither accepted() nor
        // rejected(), only clicked(). These two rows therefore check an answer that has to come
        // from the clicked button itself.
        QTest::newRow("the action button") << QDialogButtonBox::ActionRole;
        QTest::newRow("the destructive button") << QDialogButtonBox::DestructiveRole;
        QTest::newRow("the reject button") << QDialogButtonBox::RejectRole;
    }
    void aClickAnswersWithTheButtonsRole() {
        QFETCH(Role, clicked);
        Alert alert;
        alert.text = QStringLiteral("Nachricht");
        alert.informativeText = QStringLiteral("Erklärung");
        alert.addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        alert.addButton(QStringLiteral("Speicher freigeben …"), QDialogButtonBox::ActionRole);
        alert.addButton(QStringLiteral("Freigeben"), QDialogButtonBox::DestructiveRole);
        alert.addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        // Nothing here runs until exec() below. The click at the end is what finishes the modal
        // loop and lets exec() return.
        whenModal([clicked](QWidget* box) {
            QCOMPARE(box->findChild<QLabel*>(QStringLiteral("messageText"))->text(), QStringLiteral("Nachricht"));
            QCOMPARE(box->findChild<QLabel*>(QStringLiteral("informativeText"))->text(), QStringLiteral("Erklärung"));
            QCOMPARE(box->findChildren<QPushButton*>().size(), 4);
            buttonOf(box, clicked)->click();
        });
        QCOMPARE(alert.exec(), clicked);
    }

    // Return never answers a button that destroys data for good; Escape and closing cancel.
    void keysAnswerTheHarmlessButton_data() {
        QTest::addColumn<QList<Choice>>("buttons");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Role>("expected");
        const QList<Choice> saveOrCancel{{QStringLiteral("Sichern"), QDialogButtonBox::AcceptRole},
                                         {QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole}};
        const QList<Choice> removeOrCancel{{QStringLiteral("Freigeben"), QDialogButtonBox::DestructiveRole},
                                           {QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole}};
        // This list has no reject button on purpose: Escape must still give RejectRole, so the
        // answer of exec() need not be the role of a button that was added.
        const QList<Choice> okOrAct{{QStringLiteral("OK"), QDialogButtonBox::AcceptRole},
                                    {QStringLiteral("Speicher freigeben …"), QDialogButtonBox::ActionRole}};
        QTest::newRow("Return saves") << saveOrCancel << "Return" << QDialogButtonBox::AcceptRole;
        QTest::newRow("Space on the focused button saves") << saveOrCancel << "Space" << QDialogButtonBox::AcceptRole;
        // The only other button is destructive, so the default has to be the reject button. With
        // the removal as default, Return would give DestructiveRole and the row would fail.
        QTest::newRow("Return cancels before a removal") << removeOrCancel << "Return" << QDialogButtonBox::RejectRole;
        QTest::newRow("Space cancels before a removal") << removeOrCancel << "Space" << QDialogButtonBox::RejectRole;
        QTest::newRow("Return is OK, not the action") << okOrAct << "Return" << QDialogButtonBox::AcceptRole;
        QTest::newRow("Escape cancels") << saveOrCancel << "Escape" << QDialogButtonBox::RejectRole;
        QTest::newRow("Escape cancels without a cancel button") << okOrAct << "Escape" << QDialogButtonBox::RejectRole;
        QTest::newRow("closing the box cancels") << removeOrCancel << "close" << QDialogButtonBox::RejectRole;
    }
    void keysAnswerTheHarmlessButton() {
        QFETCH(QList<Choice>, buttons);
        QFETCH(QString, action);
        QFETCH(Role, expected);
        Alert alert;
        for (const Choice& choice : buttons)
            alert.addButton(choice.title, choice.role);
        // Space presses whichever button has the focus, so it goes to the box's focus widget,
        // which the box remembers even while its window is inactive. Return and Escape go to the
        // box itself, which has to find the answer without help from a focused button. Any action
        // other than the three named ones counts as Escape.
        whenModal([action](QWidget* box) {
            if (action == QLatin1String("close"))
                box->close();
            else if (action == QLatin1String("Space"))
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Space);
            else
                QTest::keyClick(box, action == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
        });
        QCOMPARE(alert.exec(), expected);
    }

    void theExtraWidgetTakesTheFocusAndOutlivesTheBox() {
        // The test owns the field and the alert gets a bare pointer. Declared before the alert,
        // the field is also destroyed after it.
        auto extra = std::make_unique<QLineEdit>();
        Alert alert;
        alert.addButton(QStringLiteral("Sichern"), QDialogButtonBox::AcceptRole);
        alert.addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        alert.setExtraWidget(extra.get());
        alert.setFocusWidget(extra.get());
        whenModal([](QWidget* box) {
            auto* field = box->findChild<QLineEdit*>();
            QVERIFY(field);
            // Focus arrives only once the window system has activated the box, hence the wait
            // before typing.
            QTRY_COMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, QStringLiteral("42"));
            // Return is typed into the field, not on a button, and must still reach the default
            // button, so exec() gives AcceptRole.
            QTest::keyClick(field, Qt::Key_Return);
        });
        QCOMPARE(alert.exec(), QDialogButtonBox::AcceptRole);
        QCOMPARE(extra->text(), QStringLiteral("42"));
        // A parent left over from the box would delete the field along with itself, and the
        // unique_ptr would then delete it a second time.
        QVERIFY(extra->parent() == nullptr);
    }

    // Tab goes from the field to each button, and only that button says it has the focus: a
    // screen reader that looks for the focused object finds it, not the box around it.
    void tabFocusesEachButtonAlone() {
        auto extra = std::make_unique<QLineEdit>();
        Alert alert;
        alert.addButton(QStringLiteral("Sichern"), QDialogButtonBox::AcceptRole);
        alert.addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        alert.setExtraWidget(extra.get());
        alert.setFocusWidget(extra.get());
        QList<QStringList> focusedAfterTab;
        whenModal([&focusedAfterTab](QWidget* box) {
            // hasFocus() and QApplication::focusWidget() depend on the active window. Before
            // activation the focus widget may be null, and keyClick needs a real one.
            QTRY_VERIFY(box->isActiveWindow());
            for (int i = 0; i < 2; ++i) {
                // The key goes to whatever has the focus now, so the first Tab leaves the field
                // and the second leaves the button the first one reached.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QStringList focused;
                // hasFocus() follows focus proxies: a container whose proxy is the focused button
                // would report the focus too. Collecting every widget that says yes makes such a
                // container show up as a second name.
                for (QWidget* widget : box->findChildren<QWidget*>())
                    if (widget->hasFocus())
                        focused << QString::fromLatin1(widget->metaObject()->className());
                focusedAfterTab << focused;
            }
            buttonOf(box, QDialogButtonBox::RejectRole)->click();
        });
        alert.exec();
        const QStringList button{QStringLiteral("QPushButton")};
        // One list for each Tab, each with exactly one class name. A result such as
        // QDialogButtonBox and QPushButton after one Tab would fail. The outer parentheses keep
        // the macro from splitting its argument at the comma.
        QCOMPARE(focusedAfterTab, (QList<QStringList>{button, button}));
    }

    void anErrorAlertHasOneOkButton() {
        Alert alert = Alert::fromError(QStringLiteral("Fehler"), QStringLiteral("Grund"));
        QCOMPARE(alert.icon, Alert::Icon::critical);
        whenModal([](QWidget* box) {
            QCOMPARE(box->findChildren<QPushButton*>().size(), 1);
            QPushButton* ok = buttonOf(box, QDialogButtonBox::AcceptRole);
            QVERIFY(ok);
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            // As the default button, OK is also what Return presses.
            QVERIFY(ok->isDefault());
            ok->click();
        });
        QCOMPARE(alert.exec(), QDialogButtonBox::AcceptRole);
    }

    // The desktop's layout orders the buttons (here a style that names another desktop's layout).
    void theDesktopOrdersTheButtons_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("leftToRight");
        QTest::newRow("KDE: the accept button first")
            << int(QDialogButtonBox::KdeLayout) << QStringList{QStringLiteral("Sichern"), QStringLiteral("Abbrechen")};
        QTest::newRow("GNOME: the accept button last")
            << int(QDialogButtonBox::GnomeLayout)
            << QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Sichern")};
    }
    void theDesktopOrdersTheButtons() {
        QFETCH(int, layout);
        QFETCH(QStringList, leftToRight);
        // The application takes ownership of the style and keeps it after this function, so the
        // tests that follow run with the layout of the last row. It is set before the alert
        // exists, so that its buttons are arranged under it.
        QApplication::setStyle(new ButtonLayoutStyle(layout));
        Alert alert;
        alert.addButton(QStringLiteral("Sichern"), QDialogButtonBox::AcceptRole);
        alert.addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        QStringList shown;
        whenModal([&shown](QWidget* box) {
            QLayout* row = box->findChild<QDialogButtonBox*>()->layout();
            // The layout also holds stretches, whose widget() is null. The cast passes null
            // through, so only buttons are listed, in the order of the layout.
            for (int i = 0; i < row->count(); ++i)
                if (auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget()))
                    shown << button->text();
            buttonOf(box, QDialogButtonBox::RejectRole)->click();
        });
        QCOMPARE(alert.exec(), QDialogButtonBox::RejectRole);
        QCOMPARE(shown, leftToRight);
    }

    // The checks go on while a box waits: a newer warning takes the place of the one in the open
    // box (texts, icon, nothing stacked).
    void refreshShowsNewTextsInTheOpenBox() {
        Alert alert;
        alert.text = QStringLiteral("Erste");
        alert.refresh(); // not running: nothing happens
        QWidgetList windows;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        whenModal([&alert, &windows, &ticks](QWidget* box) {
            // The timer belongs to the test, not to the box. Three ticks while the box is open
            // show that exec() does not hold up other timers.
            QTRY_VERIFY(ticks >= 3);
            auto* message = box->findChild<QLabel*>(QStringLiteral("messageText"));
            auto* informative = box->findChild<QLabel*>(QStringLiteral("informativeText"));
            auto* icon = box->findChild<QLabel*>(QStringLiteral("alertIcon"));
            QVERIFY(message && informative && icon);
            // The informative text is still empty here, so its label must be hidden. The refresh
            // below has to show the label as well as fill it.
            QVERIFY(!informative->isVisible());
            alert.icon = Alert::Icon::critical;
            alert.text = QStringLiteral("Zweite");
            alert.informativeText = QStringLiteral("Mehr dazu");
            alert.refresh();
            QCOMPARE(message->text(), QStringLiteral("Zweite"));
            QVERIFY(informative->isVisible());
            QCOMPARE(informative->text(), QStringLiteral("Mehr dazu"));
            // Compared as images, since pixmaps have no comparison by content. The expected icon
            // comes from the box's own style, so the check holds under any style.
            QCOMPARE(icon->pixmap().toImage(),
                     box->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48).toImage());
            // Counted while the box is still open. After exec() only the size of the list is used,
            // since the pointers may no longer be valid then. One visible window means that the
            // refresh opened no second box.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    windows += window;
            buttonOf(box, QDialogButtonBox::AcceptRole)->click();
        });
        QCOMPARE(alert.exec(), QDialogButtonBox::AcceptRole);
        QCOMPARE(windows.size(), 1);
        alert.refresh(); // the box is gone: nothing happens
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestAlert)
#include "tst_alert.moc"
