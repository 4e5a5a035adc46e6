// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "ModalAnswer.h"

#include <QAccessible>
#include <QGridLayout>
#include <QLineEdit>
#include <QtTest>

#include <cmath>
#include <limits>

// The threshold dialog, run for real on the offscreen platform and answered from a timer.
class TestThresholdDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void dialogLayout();
    void fieldsOpenWithTheStoredValues_data();
    void fieldsOpenWithTheStoredValues();
    void answers_data();
    void answers();
    void returnSavesTheTypedPair();
    void savingWithoutEditingStoresTheRoundedValue();
    void savingWarnsAtOnceEvenRightAfterAWarning();
    void aScreenReaderNamesEachFieldByItsRow();
};

namespace {

// How a row of answers_data() ends the dialog: save clicks the accept button, cancel the reject
// button, and escape sends the key to the box itself.
enum class Press { save, cancel, escape };

// Gives null if the box has no such child. answers() uses that to tell the dialog from the error
// alert; the other callers need the dialog to be the open box.
QLineEdit* field(QWidget* box, const char* name) {
    return box->findChild<QLineEdit*>(QLatin1String(name));
}

// Types `text` into `edit` as a user would, replacing what it held.
void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // Selecting all and deleting clears the field even when `text` is empty. keyClicks() sends
    // nothing for an empty string, so without the Backspace the rows with an empty field would
    // keep the opening 80 or 50.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

// Lets QtTest carry a Press through addColumn and QFETCH. The macro specialises a Qt template, so
// it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Press)

void TestThresholdDialog::init() {
    // Without this a pair stored by one row would leak into the next: the refused rows of
    // answers() expect the defaults 80 and 50 and no yellowGB on disk.
    clearPreferences();
    Preferences().setDidSetupLogin(true);
}

// edit() blocks until the dialog is closed, so the answer is set up first. The handler only copies
// what it sees, and the comparisons wait until edit() returns: a failing QCOMPARE inside the
// handler would return from it with the dialog still open.
void TestThresholdDialog::dialogLayout() {
    AppRig rig;
    rig.delegate.start();
    SeenAlert seen;
    QStringList labels;
    QSize gridSize;
    int spacing = -1;
    int fieldWidth = -1;
    int rows = 0;
    int columns = 0;
    ModalAnswer answer([&](QWidget* box) {
        seen = readAlert(box);
        auto* grid = box->findChild<QWidget*>(QStringLiteral("thresholdGrid"));
        // A null grid or layout skips the measuring but not the click at the end, so the dialog
        // closes and the test fails on the start values instead of hanging.
        auto* layout = grid ? qobject_cast<QGridLayout*>(grid->layout()) : nullptr;
        if (layout) {
            rows = layout->rowCount();
            columns = layout->columnCount();
            // Goes row by row, a label giving its text and any other widget its object name. Two
            // rows of three columns give six entries, in the order of the expected list.
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    if (auto* label = qobject_cast<QLabel*>(layout->itemAtPosition(row, column)->widget()))
                        labels += label->text();
                    else
                        labels += layout->itemAtPosition(row, column)->widget()->objectName();
            spacing = layout->verticalSpacing();
            gridSize = grid->size();
            fieldWidth = field(box, "yellowField")->width();
        }
        clickAlertButton(box, QDialogButtonBox::RejectRole);
    });
    rig.delegate.thresholds().edit();
    QVERIFY(seen.shown);
    QCOMPARE(seen.message, QStringLiteral("Schwellenwerte"));
    QCOMPARE(seen.informative, QStringLiteral("Ab wie viel freiem Speicher (in GB) soll gewarnt werden?"));
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("Sichern"), QStringLiteral("Abbrechen")}));
    QCOMPARE(seen.defaultButton, QStringLiteral("Sichern"));
    QCOMPARE(seen.focused, QStringLiteral("yellowField"));
    QCOMPARE(rows, 2);
    QCOMPARE(columns, 3);
    QCOMPARE(labels, (QStringList{QStringLiteral("🟡 Gelbe Warnung unter:"), QStringLiteral("yellowField"),
                                  QStringLiteral("GB"), QStringLiteral("🔴 Rote Warnung unter:"),
                                  QStringLiteral("redField"), QStringLiteral("GB")}));
    QCOMPARE(spacing, 8);
    QCOMPARE(gridSize, QSize(360, 56));
    QCOMPARE(fieldWidth, 70);
}

void TestThresholdDialog::fieldsOpenWithTheStoredValues_data() {
    QTest::addColumn<double>("yellow"); // NaN: nothing stored
    QTest::addColumn<double>("red");
    QTest::addColumn<QString>("yellowText");
    QTest::addColumn<QString>("redText");

    // NaN equals nothing, itself included, so the test asks std::isnan. It asks this of yellow
    // alone: a row with nothing stored needs NaN there, and its red is then ignored.
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("the defaults show as 80 and 50") << none << none << "80"
                                                    << "50";
    QTest::newRow("a fraction shows with a point") << 12.5 << 2.25 << "12.5"
                                                   << "2.25";
    QTest::newRow("more than six significant digits are rounded") << 123.4567 << 0.1 << "123.457"
                                                                  << "0.1";
    QTest::newRow("a million shows in exponent form") << 1e6 << 50.0 << "1e+06"
                                                      << "50";
    // Only yellow is out of range here. The stored red equals the default 50, so its text is the
    // same whether it is kept or replaced.
    QTest::newRow("a value above a million GB opens as the default") << 1e21 << 50.0 << "80"
                                                                     << "50";
}

void TestThresholdDialog::fieldsOpenWithTheStoredValues() {
    QFETCH(double, yellow);
    QFETCH(double, red);
    QFETCH(QString, yellowText);
    QFETCH(QString, redText);
    if (!std::isnan(yellow)) {
        Preferences().setThresholds(yellow, red);
    }
    AppRig rig;
    rig.delegate.start();
    QString shownYellow, shownRed;
    ModalAnswer answer([&](QWidget* box) {
        shownYellow = field(box, "yellowField")->text();
        shownRed = field(box, "redField")->text();
        clickAlertButton(box, QDialogButtonBox::RejectRole);
    });
    rig.delegate.thresholds().edit();
    QCOMPARE(shownYellow, yellowText);
    QCOMPARE(shownRed, redText);
}

// `stored` tells whether the pair reaches the preferences; yellow and red are the values in effect
// afterwards, which are the defaults 80 and 50 where nothing is stored.
void TestThresholdDialog::answers_data() {
    QTest::addColumn<QString>("yellowText");
    QTest::addColumn<QString>("redText");
    QTest::addColumn<Press>("press");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("yellow"); // what is stored afterwards
    QTest::addColumn<double>("red");

    QTest::newRow("a valid pair with a decimal comma is stored") << "12,5"
                                                                 << "5" << Press::save << true << 12.5 << 5.0;
    QTest::newRow("blanks and an exponent are accepted") << " 1e2 "
                                                         << "\t40" << Press::save << true << 100.0 << 40.0;
    // 70 and 40 would be a valid pair, here and in the next row, so only the way of closing keeps
    // it from being stored.
    QTest::newRow("cancel leaves everything as it was") << "70"
                                                        << "40" << Press::cancel << false << 80.0 << 50.0;
    QTest::newRow("escape leaves everything as it was") << "70"
                                                        << "40" << Press::escape << false << 80.0 << 50.0;
    // Read as 1000.5 this would be a valid pair with 50, so the row fails if the point is merely
    // dropped.
    QTest::newRow("a thousands point is refused") << "1.000,5"
                                                  << "50" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("a unit in the field is refused") << "40 GB"
                                                    << "20" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("an empty yellow field is refused") << ""
                                                      << "20" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("an empty red field is refused") << "70"
                                                   << "" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("equal values are refused") << "50"
                                              << "50" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("red above yellow is refused") << "40"
                                                 << "50" << Press::save << false << 80.0 << 50.0;
    // 0 is below 40, so the order holds and it is the demand for a positive value that refuses it;
    // -1 in the next row is the same case.
    QTest::newRow("red zero is refused") << "40"
                                         << "0" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("a negative red is refused") << "40"
                                               << "-1" << Press::save << false << 80.0 << 50.0;
    // Each ordering comparison with NaN is false, so a check that only looks for red >= yellow
    // would let it through.
    QTest::newRow("nan is refused") << "nan"
                                    << "50" << Press::save << false << 80.0 << 50.0;
    // An endless threshold would warn for ever, and the file would not take it back as a threshold.
    QTest::newRow("inf as yellow is refused") << "inf"
                                              << "50" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("1e400 as yellow overflows to infinity and is refused")
        << "1e400"
        << "50" << Press::save << false << 80.0 << 50.0;
    // Still finite, and above red, so neither a test for infinity nor the order would refuse it;
    // the upper limit has to.
    QTest::newRow("1e308 as yellow is above a million GB and refused") << "1e308"
                                                                       << "1" << Press::save << false << 80.0 << 50.0;
    QTest::newRow("a million GB as yellow is stored") << "1000000"
                                                      << "1" << Press::save << true << 1e6 << 1.0;
    QTest::newRow("ten thousand characters are refused without harm")
        << QString(10000, QLatin1Char('7')) + QStringLiteral("x") << "50" << Press::save << false << 80.0 << 50.0;
    // The text is 7, U+0001, 0: the escape takes exactly four hex digits. With the control
    // character dropped it would read 70, a valid pair with 5.
    QTest::newRow("control characters are refused")
        << QStringLiteral("7\u00010") << "5" << Press::save << false << 80.0 << 50.0;
}

void TestThresholdDialog::answers() {
    QFETCH(QString, yellowText);
    QFETCH(QString, redText);
    QFETCH(Press, press);
    QFETCH(bool, stored);
    QFETCH(double, yellow);
    QFETCH(double, red);

    AppRig rig;
    rig.setFreeGB(150.0);
    rig.delegate.start();
    const QString rowBefore = rig.delegate.tray().thresholdAction()->text();
    const int probes = rig.probes;
    // Cancel and escape also store nothing, but only a refused save brings up the error alert.
    const bool refused = press == Press::save && !stored;

    SeenAlert error;
    // Called once for each modal box. The first is the dialog, which has a yellowField; after a
    // refused save a second call gets the error alert, which has none.
    ModalAnswer answer([&](QWidget* box) {
        if (QLineEdit* yellowField = field(box, "yellowField")) {
            // Exotic characters go in directly; everything else is typed.
            if (yellowText.size() > 100 || yellowText.contains(QChar(1)))
                yellowField->setText(yellowText);
            else
                type(yellowField, yellowText);
            type(field(box, "redField"), redText);
            if (press == Press::save)
                clickAlertButton(box, QDialogButtonBox::AcceptRole);
            else if (press == Press::cancel)
                clickAlertButton(box, QDialogButtonBox::RejectRole);
            else
                QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        error = readAlert(box);
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    });
    rig.delegate.thresholds().edit();

    QCOMPARE(rig.preferences.yellowGB(), yellow);
    QCOMPARE(rig.preferences.redGB(), red);
    // The getters give 80 and 50 even when nothing was written, so the file is asked too: the key
    // may exist there only after a save.
    QCOMPARE(preferenceOnDisk("yellowGB").has_value(), stored);
    QCOMPARE(error.shown, refused);
    if (refused) {
        QCOMPARE(error.message, QStringLiteral("Ungültige Werte"));
        QCOMPARE(
            error.informative,
            QStringLiteral("Bitte zwei positive Zahlen eingeben – der rote Wert muss kleiner sein als der gelbe."));
        QCOMPARE(error.buttons, QStringList{QStringLiteral("OK")});
    }
    // A refused save takes two answers, the dialog and then the alert, so the dialog does not come
    // back after the alert.
    QCOMPARE(answer.answered, refused ? 2 : 1);
    // A stored pair leads to exactly one new probe, and a refused or cancelled one to none.
    QCOMPARE(rig.probes, probes + (stored ? 1 : 0));
    if (stored) {
        QVERIFY(rig.delegate.tray().thresholdAction()->text() != rowBefore);
        // Read back from the file as the next launch would.
        QCOMPARE(preferenceOnDisk("yellowGB")->toDouble(), yellow);
        QCOMPARE(preferenceOnDisk("redGB")->toDouble(), red);
    } else {
        QCOMPARE(rig.delegate.tray().thresholdAction()->text(), rowBefore);
    }
}

void TestThresholdDialog::returnSavesTheTypedPair() {
    AppRig rig;
    rig.delegate.start();
    ModalAnswer answer([](QWidget* box) {
        type(field(box, "yellowField"), QStringLiteral("90"));
        type(field(box, "redField"), QStringLiteral("30,5"));
        // The key goes to the red field, not to a button, so saving depends on Return reaching the
        // default button.
        QTest::keyClick(field(box, "redField"), Qt::Key_Return);
    });
    rig.delegate.thresholds().edit();
    QCOMPARE(rig.preferences.yellowGB(), 90.0);
    QCOMPARE(rig.preferences.redGB(), 30.5);
    QCOMPARE(rig.delegate.tray().thresholdAction()->text(), QStringLiteral("Warnung: Gelb < 90,0 GB · Rot < 30,5 GB"));
}

// The dialog saves what its fields say, not the number they were filled from. 123.4567 opens as
// 123.457, and that text is what gets read back.
void TestThresholdDialog::savingWithoutEditingStoresTheRoundedValue() {
    Preferences().setThresholds(123.4567, 50);
    AppRig rig;
    rig.delegate.start();
    ModalAnswer answer([](QWidget* box) { clickAlertButton(box, QDialogButtonBox::AcceptRole); });
    rig.delegate.thresholds().edit();
    QCOMPARE(rig.preferences.yellowGB(), 123.457);
    QCOMPARE(rig.preferences.redGB(), 50.0);
}

// With 60 GB free the level is yellow before and after: 60 is below 80 and below 70, and above the
// red 50. The second warning thus comes from the saving, not from a change of level.
void TestThresholdDialog::savingWarnsAtOnceEvenRightAfterAWarning() {
    AppRig rig;
    rig.setFreeGB(60.0);
    rig.delegate.start();
    QCOMPARE(rig.notifier.posted.size(), 1); // yellow at launch
    QCOMPARE(rig.delegate.monitor().level(), Level::yellow);
    // Only a minute, so that no four-hour reminder can account for the second warning.
    rig.clock.advance(60);

    ModalAnswer answer([](QWidget* box) {
        type(field(box, "yellowField"), QStringLiteral("70"));
        clickAlertButton(box, QDialogButtonBox::AcceptRole);
    });
    rig.delegate.thresholds().edit();
    QCOMPARE(rig.notifier.posted.size(), 2);
    QCOMPARE(rig.notifier.posted.last().title, QStringLiteral("🟡 SSD-Speicher wird knapp"));
    QCOMPARE(rig.delegate.monitor().level(), Level::yellow);
}

void TestThresholdDialog::aScreenReaderNamesEachFieldByItsRow() {
    AppRig rig;
    rig.delegate.start();
    QString yellowName, redName;
    bool tabGoesOnToRed = false;
    ModalAnswer answer([&](QWidget* box) {
        const auto name = [](QWidget* widget) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            return face ? face->text(QAccessible::Name) : QString();
        };
        yellowName = name(field(box, "yellowField"));
        redName = name(field(box, "redField"));
        QWidget* next = field(box, "yellowField")->nextInFocusChain();
        // The chain also holds widgets that do not take Tab, such as labels. The policy is tested
        // by bit, as StrongFocus contains TabFocus; stopping at the box ends the search if no
        // field follows.
        while (next != box && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain(); // what Tab passes over
        tabGoesOnToRed = next == field(box, "redField");
        clickAlertButton(box, QDialogButtonBox::RejectRole);
    });
    rig.delegate.thresholds().edit();
    QCOMPARE(yellowName, QStringLiteral("🟡 Gelbe Warnung unter:"));
    QCOMPARE(redName, QStringLiteral("🔴 Rote Warnung unter:"));
    QVERIFY(tabGoesOnToRed);
}

QTEST_MAIN(TestThresholdDialog)
#include "tst_thresholddialog.moc"
