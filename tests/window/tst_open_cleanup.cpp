#include "WindowTestSupport.h"

#include "AppDelegate.h"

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
class TestOpenCleanup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit()); // before anything asks for the home folder
        QVERIFY(write(home_.filePath(QStringLiteral(".cache/app/blob")), QByteArray(64 * 1024, 'x')));
    }

    void anOpenWindowIsReusedAndNotMeasuredAgain() {
        AppDelegate delegate{AppServices{}};
        QVERIFY(!delegate.cleanupController());
        delegate.openCleanup();
        const QPointer<CleanupWindowController> first = delegate.cleanupController();
        QVERIFY(first);
        QVERIFY(first->window()->isVisible());
        WindowParts parts(*first);
        QVERIFY(parts.sizeTexts().contains(kMeasuring));
        QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
        const QStringList measured = parts.sizeTexts();
        parts.checkbox(0)->click(); // a change the same window keeps

        delegate.openCleanup();
        QCOMPARE(delegate.cleanupController(), first.data());
        QCOMPARE(parts.sizeTexts(), measured); // a new pass would have said "wird berechnet …" at once
        QVERIFY(!parts.checkbox(0)->isChecked());
        QVERIFY(first->window()->isVisible());
    }

    void aClosedWindowIsDroppedAndTheNextOpeningBuildsAndMeasuresAnew() {
        AppDelegate delegate{AppServices{}};
        delegate.openCleanup();
        const QPointer<CleanupWindowController> first = delegate.cleanupController();
        QVERIFY(first->window()->close());
        QVERIFY(!delegate.cleanupController());
        processDeferredDeletes();
        QVERIFY(!first);

        delegate.openCleanup();
        CleanupWindowController* second = delegate.cleanupController();
        QVERIFY(second);
        WindowParts parts(*second);
        QCOMPARE(parts.sizeTexts(), QStringList(parts.sizeTexts().size(), kMeasuring));
        QVERIFY(parts.checkbox(0)->isChecked());
        QVERIFY(second->window()->isVisible());
        QTRY_VERIFY(!parts.sizeTexts().contains(kMeasuring));
    }

    void theCatalogueOfThisAccountIsShown() {
        AppDelegate delegate{AppServices{}};
        delegate.openCleanup();
        WindowParts parts(*delegate.cleanupController());
        QStringList titles;
        for (int i = 0; parts.checkbox(i); ++i)
            titles << parts.checkbox(i)->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("App-Caches"), QStringLiteral("Protokolldateien"),
                                      QStringLiteral("Papierkorb leeren")}));
        QTRY_VERIFY(parts.sizeLabel(0)->text() != kMeasuring);
        QVERIFY(parts.sizeLabel(0)->text().endsWith(QStringLiteral(" GB")));
        // Each size arrives on its own; no log folder here.
        QTRY_COMPARE(parts.sizeLabel(1)->text(), QStringLiteral("Größe unbekannt"));
    }

    void openingAndClosingQuicklyManyTimesLeavesNothingBehind() {
        // Under the address sanitizer a controller, window or watcher left over shows as a leak.
        AppDelegate delegate{AppServices{}};
        for (int round = 0; round < 40; ++round) {
            delegate.openCleanup();
            CleanupWindowController* controller = delegate.cleanupController();
            QVERIFY(controller);
            if (round % 3 == 0)
                triggerRun(*controller); // a run on its way while the window goes
            if (round % 2 == 0)
                delegate.openCleanup();
            QVERIFY(controller->window()->close());
            QVERIFY(!delegate.cleanupController());
            if (round % 3 == 1)
                QCoreApplication::processEvents(); // sometimes let measurements come in first
            processDeferredDeletes();
        }
        delegate.openCleanup();
        QVERIFY(delegate.cleanupController());
    }

private:
    QTemporaryDir home_;
};

QTEST_MAIN(TestOpenCleanup)
#include "tst_open_cleanup.moc"
