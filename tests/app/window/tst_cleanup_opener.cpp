// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedTask.h"
#include "WindowTestSupport.h"

#include "AppDelegate.h"
#include "FakeNotifier.h"
#include "NoFolderMeasure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void processDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QString kMeasuring = QStringLiteral("wird berechnet …");

} // namespace

// The delegate keeps at most one cleanup window: it reuses an open one and builds a new one
// (which measures afresh) after the old one was closed.
class TestCleanupOpener : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit()); // before anything asks for the home folder
        QVERIFY(write(home_.filePath(QStringLiteral(".cache/app/blob")), QByteArray(64 * 1024, 'x')));
    }

    void anOpenWindowIsReusedAndNotMeasuredAgain() {
        AppDelegate delegate{quietServices()};
        QVERIFY(!delegate.cleanup().controller());
        delegate.cleanup().open();
        const QPointer<CleanupWindowController> first = delegate.cleanup().controller();
        QVERIFY(first);
        QVERIFY(first->window()->isVisible());
        WindowParts parts(*first);
        QVERIFY(parts.sizeTexts().contains(kMeasuring));
        QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
        const QStringList measured = parts.sizeTexts();
        parts.checkbox(0)->click(); // a change the same window keeps

        delegate.cleanup().open();
        QCOMPARE(delegate.cleanup().controller(), first.data());
        QCOMPARE(parts.sizeTexts(), measured); // a new pass would have said "wird berechnet …" at once
        QVERIFY(!parts.checkbox(0)->isChecked());
        QVERIFY(first->window()->isVisible());
    }

    void aClosedWindowIsDroppedAndTheNextOpeningBuildsAndMeasuresAnew() {
        AppDelegate delegate{quietServices()};
        delegate.cleanup().open();
        const QPointer<CleanupWindowController> first = delegate.cleanup().controller();
        QTRY_VERIFY(!WindowParts(*first).sizeTexts().contains(kMeasuring)); // nothing under way
        QVERIFY(first->window()->close());
        QVERIFY(!delegate.cleanup().controller());
        processDeferredDeletes();
        QVERIFY(!first);

        delegate.cleanup().open();
        CleanupWindowController* second = delegate.cleanup().controller();
        QVERIFY(second);
        WindowParts parts(*second);
        QCOMPARE(parts.sizeTexts(), QStringList(parts.sizeTexts().size(), kMeasuring));
        QVERIFY(parts.checkbox(0)->isChecked());
        QVERIFY(second->window()->isVisible());
        QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
    }

    // A later launch while the window is open brings that window forward, handing it the launch's
    // token; once the window is closed, a later launch leaves it closed (the menu opens instead).
    void aLaterLaunchBringsTheOpenWindowForwardWithItsToken() {
        QList<QPair<QWidget*, QString>> shown;
        AppServices services = quietServices();
        services.bringToFront = [&shown](QWidget* window, const QString& token) {
            shown.append({window, token});
            bringWindowToFront(window, token);
        };
        AppDelegate delegate{services};
        delegate.cleanup().open();
        QWidget* window = delegate.cleanup().controller()->window();
        QCOMPARE(shown, (QList<QPair<QWidget*, QString>>{{window, QString()}}));

        delegate.reopen(QStringLiteral("launch-token"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), qMakePair(window, QStringLiteral("launch-token")));
        QVERIFY(window->isVisible());
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")); // spent, not left for a child

        QVERIFY(window->close());
        delegate.reopen(QStringLiteral("next-launch"));
        QCOMPARE(shown.size(), 2);
        QVERIFY(!delegate.cleanup().isShowing());
    }

    void theCatalogueOfThisAccountIsShown() {
        AppDelegate delegate{quietServices()};
        delegate.cleanup().open();
        WindowParts parts(*delegate.cleanup().controller());
        QStringList titles;
        for (int i = 0; parts.checkbox(i); ++i)
            titles << parts.checkbox(i)->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("App-Caches"), QStringLiteral("Protokolldateien"),
                                      QStringLiteral("Papierkorb leeren")}));
        QTRY_VERIFY(parts.sizeLabel(0)->text() != kMeasuring);
        QVERIFY(parts.sizeLabel(0)->text().endsWith(QStringLiteral(" GB")));
        // Each size arrives on its own; no log folder here, so nothing to remove there.
        QTRY_COMPARE(parts.sizeLabel(1)->text(), QStringLiteral("0,0 GB"));
    }

    void openingAndClosingQuicklyManyTimesLeavesNothingBehind() {
        // Under the address sanitizer a controller, window or watcher left over shows as a leak.
        AppDelegate delegate{quietServices()};
        for (int round = 0; round < 40; ++round) {
            delegate.cleanup().open();
            CleanupWindowController* controller = delegate.cleanup().controller();
            QVERIFY(controller);
            if (round % 3 == 0)
                triggerRun(*controller); // a run on its way while the window goes
            if (round % 2 == 0)
                delegate.cleanup().open();
            QVERIFY(controller->window()->close());
            QTRY_VERIFY(!delegate.cleanup().controller()); // once its pass, and its run, are over
            if (round % 3 == 1)
                QCoreApplication::processEvents(); // sometimes let measurements come in first
            processDeferredDeletes();
        }
        delegate.cleanup().open();
        QVERIFY(delegate.cleanup().controller());
    }

    // Closed during a run and opened again: the same window, still running, then its report and
    // the storage check after it. No second run starts meanwhile.
    void aRunOutlivesItsWindow() {
        Script script;
        script.add(QStringLiteral("a"), 1'000'000'000);
        script.openMeasures();
        int probes = 0;
        AppServices services = quietServices();
        services.probe = [&probes]() -> std::optional<Capacity> {
            ++probes;
            return Capacity{200'000'000'000 + probes * 1'000'000'000LL, 0, 500'000'000'000};
        };
        services.volume = [] { return QStringLiteral("/"); };
        services.catalogue = [&script] { return script.catalogue(); };
        AppDelegate delegate{services};
        delegate.cleanup().open();
        CleanupWindowController* controller = delegate.cleanup().controller();
        WindowParts parts(*controller);
        QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
        triggerRun(*controller);
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run a begins")).size(), 1);

        QVERIFY(controller->window()->close());
        processDeferredDeletes();
        QCOMPARE(delegate.cleanup().controller(), controller);
        delegate.cleanup().open();
        QCOMPARE(delegate.cleanup().controller(), controller);
        QVERIFY(controller->window()->isVisible());
        QVERIFY(!parts.anyCheckboxEnabled());
        QVERIFY(!parts.runButton()->isEnabled());
        QVERIFY(!parts.spinner()->isHidden());
        QCOMPARE(parts.status()->text(), QStringLiteral("Wird freigegeben …"));
        triggerRun(*controller);
        QCOMPARE(probes, 1); // the figure before the one run

        QVERIFY(delegate.tray().infoAction()->text().isEmpty()); // no check yet
        script.openRuns();
        QTRY_COMPARE(parts.status()->text(), QStringLiteral("Fertig – jetzt 202 GB frei (+1,0 GB)."));
        QCOMPARE(delegate.tray().infoAction()->text(),
                 QStringLiteral("Frei: 203 GB von 500 GB")); // finished -> checkNow
        QCOMPARE(script.journal->filtered(QStringLiteral("run a begins")).size(), 1);
    }

    // Closed during a run and not opened again: the run still ends with the storage check, and
    // then the window goes.
    void aWindowClosedDuringARunGoesAfterIt() {
        Script script;
        script.add(QStringLiteral("a"), 1'000'000'000);
        script.openMeasures();
        AppServices services = quietServices();
        services.probe = [] { return std::optional<Capacity>(Capacity{300'000'000'000, 0, 500'000'000'000}); };
        services.catalogue = [&script] { return script.catalogue(); };
        AppDelegate delegate{services};
        delegate.cleanup().open();
        const QPointer<CleanupWindowController> controller = delegate.cleanup().controller();
        QTRY_VERIFY(!WindowParts(*controller).sizeTexts().contains(kMeasuring));
        triggerRun(*controller);
        QTRY_COMPARE(script.journal->filtered(QStringLiteral("run a begins")).size(), 1);
        QVERIFY(controller->window()->close());

        script.openRuns();
        QTRY_VERIFY(!delegate.tray().infoAction()->text().isEmpty());
        QTRY_VERIFY(!controller);
        QVERIFY(!delegate.cleanup().controller());
    }

    // Opened again while a measuring pass is under way: that pass goes on, and no second one
    // starts beside it.
    void reopeningDuringAPassStartsNoOtherPass() {
        Script script;
        script.add(QStringLiteral("a"), 1'000);
        script.add(QStringLiteral("b"), 2'000);
        AppServices services = quietServices();
        services.catalogue = [&script] { return script.catalogue(); };
        AppDelegate delegate{services};
        for (int round = 0; round < 3; ++round) {
            delegate.cleanup().open();
            QVERIFY(delegate.cleanup().controller()->window()->close());
            processDeferredDeletes();
        }
        delegate.cleanup().open();
        WindowParts parts(*delegate.cleanup().controller());
        script.openMeasures();
        QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
        QTest::qWait(100);
        QCOMPARE(script.journal->filtered(QStringLiteral("measure")),
                 (QStringList{QStringLiteral("measure a"), QStringLiteral("measure b")}));
    }

private:
    // A finished run checks the real disk, which may be below the default thresholds on a test
    // machine: its warning goes to a notifier that only records it, not to a modal alert.
    AppServices quietServices() {
        AppServices services;
        services.measureFolders = measureNothing(); // no walk of the machine's home
        services.notifier = &notifier_;
        return services;
    }

    FakeNotifier notifier_;
    QTemporaryDir home_;
};

QTEST_MAIN(TestCleanupOpener)
#include "tst_cleanup_opener.moc"
