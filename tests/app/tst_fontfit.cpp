// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupWindowController.h"
#include "HistoryWindow.h"
#include "ModalAnswer.h"
#include "Preferences.h"
#include "ThresholdEditor.h"
#include "TrayView.h"
#include "WarningPresenter.h"
#include "ui/TrayMenu.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Every window, dialog and alert at several interface fonts and scale factors: each text, button,
// checkbox and field gets at least the room it asks for, nothing sticks out of its window, and the
// window fits a screen of 1280 x 800 (logical pixels). A scale factor holds for a whole process,
// so each case runs in a child of its own, on an offscreen screen of that size.
// A picture of each case goes to artifacts/fonts/<window>-<pt>pt-x<scale>.png.
class TestFontFit : public QObject {
    Q_OBJECT
private slots:
    // Runs in the parent and again in each child, since every child is a full run of this program
    // with one row selected.
    void initTestCase();
    void everyPartGetsItsRoom_data();
    void everyPartGetsItsRoom();

private:
    // Holds the screen descriptions, one file per scale factor. It is a member so that the files
    // stay in place until the last child has read them.
    QTemporaryDir screens_;
};

namespace {

// Only the presence of the variable counts, not its value. The parent sets it for the processes it
// starts.
bool inChild() {
    return qEnvironmentVariableIsSet("HALVORY_FONTFIT_CHILD");
}

// The widget's rectangle in its window's coordinates.
QRect inWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString describe(const QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* field = qobject_cast<const QLineEdit*>(widget))
        text = field->text();
    // The three values go into one arg() call, which replaces all places in a single pass: a "%1"
    // inside a label's text stays as it is.
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), text.left(30));
}

// What in `window` is smaller than it asks to be, or lies outside its parent or the window.
QStringList crampedParts(QWidget* window) {
    // Problems are collected rather than asserted, so one run names every cramped part of a
    // window.
    QStringList problems;
    const auto complain = [&](const QWidget* widget, const QString& what) {
        problems << describe(widget) + QStringLiteral(": ") + what;
    };
    // One short dimension is enough for a complaint. A button of 80x24 with a hint of 95x24 gives
    // "80x24 < hint 95x24".
    const auto atLeast = [&](const QWidget* widget, QSize size, QSize wanted, const char* what) {
        if (size.width() < wanted.width() || size.height() < wanted.height())
            complain(widget, QStringLiteral("%1x%2 < %3 %4x%5")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(QLatin1String(what))
                                 .arg(wanted.width())
                                 .arg(wanted.height()));
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Asks about visibility relative to the window, so parts hidden on purpose are left out
        // whatever the state of the window itself.
        if (!widget->isVisibleTo(window))
            continue;
        // A label without text matches no later branch either and ends at the continue below.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            const QFontMetrics metrics = label->fontMetrics();
            if (label->wordWrap()) {
                // Wrapped: every line is there, and the longest word fits.
                if (label->height() < label->heightForWidth(label->width()))
                    complain(label, QStringLiteral("height %1 < %2 for its lines")
                                        .arg(label->height())
                                        .arg(label->heightForWidth(label->width())));
                atLeast(label, label->size(), label->minimumSizeHint(), "minimum");
            } else {
                // An unwrapped label has one chance to show its text, so it needs its full hint;
                // the width of the text is also measured against the area inside the label's
                // margins.
                atLeast(label, label->size(), label->sizeHint(), "hint");
                if (metrics.horizontalAdvance(label->text()) > label->contentsRect().width())
                    complain(label, QStringLiteral("text %1 wide in %2")
                                        .arg(metrics.horizontalAdvance(label->text()))
                                        .arg(label->contentsRect().width()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Covers checkboxes too, since QCheckBox is a QAbstractButton.
            atLeast(button, button->size(), button->sizeHint(), "hint");
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // A field is narrower than its hint (room for 17 characters) by design, but its height
            // is whole and its text fits beside its frame and margins.
            const QFontMetrics metrics = field->fontMetrics();
            // The hint's width is 17 times the width of "x" plus frame and margins, so the
            // subtraction leaves the latter. With an "x" of 7 and a hint of 133, that is 133 - 119
            // = 14, and a text 40 wide needs a field of 54.
            const int chrome = field->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
            atLeast(field, field->size(),
                    QSize(chrome + metrics.horizontalAdvance(field->text()), field->sizeHint().height()),
                    "text and frame");
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            atLeast(menu, menu->size(), menu->sizeHint(), "hint");
            // The size of the menu alone does not show whether its entries fit, so each visible
            // one is checked against the menu's rectangle.
            for (QAction* action : menu->actions()) {
                const QRect item = menu->actionGeometry(action);
                if (action->isVisible() && !menu->rect().contains(item))
                    complain(menu, QStringLiteral("item \"%1\" outside").arg(action->text()));
            }
        } else if (auto* chart = qobject_cast<HistoryChart*>(widget)) {
            atLeast(chart, chart->size(), chart->minimumSizeHint(), "minimum");
        } else {
            // Plain containers and other types are skipped entirely, including the two position
            // checks below. Their contents are still visited, because findChildren() goes through
            // all levels.
            continue;
        }
        if (!window->rect().contains(inWindow(widget)))
            complain(widget, QStringLiteral("outside the window"));
        // A part can lie within the window and still be clipped by the container around it. Direct
        // children of the window are left out, as the check above has already compared them with
        // the same rectangle.
        if (widget->parentWidget() != window && !widget->parentWidget()->rect().contains(widget->geometry()))
            complain(widget, QStringLiteral("outside its parent"));
    }
    return problems;
}

// Opens `name` as the program does, hands it to `look` once shown, and closes it again.
void openWindow(const QString& name, const std::function<void(QWidget*)>& look) {
    // The checks in here only leave this function when they fail, so a caller has to ask
    // QTest::currentTestFailed() before going on.
    Preferences preferences;
    if (name == QLatin1String("thresholds") || name == QLatin1String("refusal")) {
        const bool refusal = name == QLatin1String("refusal");
        // Has to exist before edit() is called, because the dialog is looked at and answered from
        // this callback. The count is compared as soon as edit() returns.
        ModalAnswer answer([&](QWidget* box) {
            if (!refusal) {
                look(box);
                clickAlertButton(box, QDialogButtonBox::RejectRole);
            } else if (auto* yellow = box->findChild<QLineEdit*>(QStringLiteral("yellowField"))) {
                // "x" is no number, so accepting the dialog brings up the refusal. That second box
                // has no yellowField and takes the last branch, where it is looked at and
                // confirmed: two answers, against one for "thresholds".
                yellow->setText(QStringLiteral("x"));
                clickAlertButton(box, QDialogButtonBox::AcceptRole);
            } else {
                look(box);
                clickAlertButton(box, QDialogButtonBox::AcceptRole);
            }
        });
        ThresholdEditor(preferences).edit();
        QCOMPARE(answer.answered, refusal ? 2 : 1);
    } else if (name == QLatin1String("warning")) {
        WarningPresenter presenter(preferences, nullptr);
        ModalAnswer answer([&](QWidget* box) {
            look(box);
            clickAlertButton(box, QDialogButtonBox::AcceptRole);
        });
        StorageStatus status;
        status.level = Level::red;
        status.freeGB = 42.3;
        status.totalGB = 494.4;
        presenter.present(status);
        // Waits for the answer instead of comparing at once, so the alert may also appear after
        // present() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(answer.answered, 1, 60000);
    } else if (name == QLatin1String("cleanup")) {
        CleanupWindowController controller;
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        // The sizes of the empty home are in; "wird berechnet …" has gone from every row.
        const auto measuring = [&] {
            for (QLabel* label : controller.window()->findChildren<QLabel*>())
                if (label->objectName().startsWith(QLatin1String("sizeLabel")) &&
                    label->text() == QStringLiteral("wird berechnet …"))
                    return true;
            return false;
        };
        // The placeholder and the final size differ in width, so looking earlier would measure a
        // layout that is about to change.
        QTRY_VERIFY_WITH_TIMEOUT(!measuring(), 60000);
        look(controller.window());
        controller.window()->close();
    } else if (name == QLatin1String("history")) {
        HistoryWindow window;
        HistoryChartData data;
        data.now = QDateTime(QDate(2026, 12, 17), QTime(10, 0)).toSecsSinceEpoch();
        // Ten days in steps of three hours, 81 rows ending at `now`. Free space falls by 0.2 GB an
        // hour from 118 GB (70 + 240 * 0.2) to 70 GB, so the curve crosses the yellow line at 80
        // and stays above the red one at 50.
        for (int hour = 240; hour >= 0; hour -= 3)
            data.rows.push_back(HistoryRow{data.now - hour * 3600, std::int64_t(70e9 + hour * 0.2e9), 494'400'000'000});
        data.yellowGB = 80;
        data.redGB = 50;
        window.setData(data);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        look(&window);
    } else if (name == QLatin1String("traymenu")) {
        TrayView tray(preferences);
        StorageStatus status;
        status.level = Level::yellow;
        status.freeGB = 63.04;
        status.totalGB = 494.4;
        status.capacity = Capacity{63'040'000'000, 0, 494'400'000'000};
        tray.showStatus(status);
        // A forecast naming both levels gives the menu a long row to fit.
        tray.setForecastText(QStringLiteral("Gelb in etwa 3 Tagen, Rot in etwa 9 Tagen"));
        // The window is deleted after it is closed, and the QPointer then turns null. The wait at
        // the end relies on this, and keeps the window from outliving the tray whose menu it was
        // given.
        const QPointer<QWidget> window = showTrayMenuWindow(tray.menu());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        look(window);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, 60000);
    } else {
        // Catches a name added to the data rows without a branch here, which would otherwise open
        // nothing.
        QFAIL("no such window");
    }
}

} // namespace

void TestFontFit::initTestCase() {
    // The parent has already prepared the folders by the time it starts a child.
    if (inChild())
        return;
    // A home with something in its cache, so that a size is measured.
    const QString cache = qEnvironmentVariable("HOME") + QStringLiteral("/.cache/halvory-fontfit");
    // The children inherit HOME from the parent, so the cleanup window they open finds this same
    // folder.
    QVERIFY(QDir().mkpath(cache));
    QFile file(cache + QStringLiteral("/data"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(64 * 1024, 'x')) > 0);
    // Saving a picture does not create missing folders, so this one must exist before the first
    // child runs.
    QVERIFY(QDir().mkpath(QStringLiteral(HALVORY_ARTIFACTS "/fonts")));
    QVERIFY(screens_.isValid());
}

void TestFontFit::everyPartGetsItsRoom_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("scale");
    const char* windows[] = {"thresholds", "refusal", "warning", "cleanup", "history", "traymenu"};
    // Six windows, three font sizes and two scale factors make 36 rows. The row's name is also how
    // the parent tells a child what to run, so it has to be unique.
    for (const char* window : windows)
        for (int points : {9, 11, 14})
            for (int scale : {1, 2})
                QTest::addRow("%s at %d pt, scale %d", window, points, scale)
                    << QString::fromLatin1(window) << points << scale;
}

void TestFontFit::everyPartGetsItsRoom() {
    QFETCH(QString, window);
    QFETCH(int, points);
    QFETCH(int, scale);

    // The parent only prepares the screen and the environment, runs this same row in a child and
    // judges the result. The measuring below happens in the child.
    if (!inChild()) {
        const QString screen = screens_.filePath(QStringLiteral("x%1.json").arg(scale));
        QFile config(screen);
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The size is in physical pixels: at scale 2 the screen is 2560 x 1600, which
        // QT_SCALE_FACTOR brings back to 1280 x 800 logical pixels. The screen's own ratio stays 1
        // so that the two factors do not multiply.
        config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(1280 * scale)
                         .arg(800 * scale)
                         .toUtf8());
        // Writes out the buffered text before the child opens the file.
        config.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screen);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        // Without this mark the child would take the parent's branch and start a child of its own,
        // without end.
        environment.insert(QStringLiteral("HALVORY_FONTFIT_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same program with "function:row" as its argument, for example
        // "everyPartGetsItsRoom:warning at 14 pt, scale 2", so just one case runs there.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("everyPartGetsItsRoom:") + QString::fromLatin1(QTest::currentDataTag())});
        // Longer than any single wait of 60 seconds in openWindow(), so a stuck window is reported
        // by the child itself, with its reason.
        QVERIFY(child.waitForFinished(120'000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // An exit code of 0 only says that nothing failed, which also holds for a skipped test.
        // The PASS line proves that the case ran, and the child's output becomes the message if it
        // is absent.
        QVERIFY2(output.contains("PASS   : TestFontFit::everyPartGetsItsRoom("), output.constData());
        return;
    }

    // Confirms that the scale factor and the screen description took effect. Otherwise every scale
    // 2 case could pass while measuring at scale 1.
    QCOMPARE(qRound(qApp->devicePixelRatio()), scale);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1280, 800));
    QFont font = QApplication::font();
    font.setPointSize(points);
    // Set before any window is built, so that each layout is computed with this font from the
    // start. Only the size changes; the family stays the default one.
    QApplication::setFont(font);

    QStringList problems;
    // An empty list of problems is also what remains if the window was never looked at, so this is
    // checked separately at the end.
    bool looked = false;
    openWindow(window, [&](QWidget* shown) {
        looked = true;
        problems = crampedParts(shown);
        const QSize screen = shown->screen()->availableGeometry().size();
        // The frame geometry includes the window's decoration, and both sizes are in logical
        // pixels, so the limit is the same at either scale.
        if (shown->frameGeometry().width() > screen.width() || shown->frameGeometry().height() > screen.height())
            problems << QStringLiteral("the window is larger than the screen");
        const QString picture =
            QStringLiteral(HALVORY_ARTIFACTS "/fonts/%1-%2pt-x%3.png").arg(window).arg(points).arg(scale);
        // The picture is taken after measuring and also when there are problems, so a failing case
        // leaves one to look at.
        if (!shown->grab().save(picture))
            problems << QStringLiteral("cannot save ") + picture;
    });
    // A failed check inside openWindow() has returned only from there. Stopping here keeps that
    // first failure from being followed by misleading ones.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(looked);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n  "))));
}

// Widgets need the QApplication this main creates. It reads the platform and the scale factor from
// the environment at startup, so the parent must set both before the child begins.
QTEST_MAIN(TestFontFit)
#include "tst_fontfit.moc"
