// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtSpiWatch.h"
#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kPython = QStringLiteral(HALVORY_PYTHON);
const QString kScript = QStringLiteral(ATSPI_SCRIPT);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const int kTimeout = 60000;

// A file of `bytes` whose blocks are allocated, so that the row's size reads more than 0,0 GB.
bool allocate(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool done = posix_fallocate(fd, 0, bytes) == 0;
    close(fd);
    return done;
}

} // namespace

// The cleanup window and the threshold dialog of the real program as a screen reader meets them:
// the desktop runs the accessibility bus (at-spi-bus-launcher), the program runs with Qt's AT-SPI
// bridge on, and atspi_window.py (pyatspi) lists every object, walks the window with Tab and
// listens for the events that announce the total and the report. Its listings go to
// ARTIFACTS_DIR/atspi-*.txt.
class TestAccessibilityEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theCleanupWindowReadsOverAtSpi();
    void theThresholdDialogReadsOverAtSpi();

private:
    // Runs the script on the desktop with `arguments`; fails the test with its output when it fails.
    void runScript(const QStringList& arguments);

    E2eFixture e2e_{kArtifacts};
};

void TestAccessibilityEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
    QVERIFY2(startAccessibilityBus(e2e_.desktop(), &error), qPrintable(error));
}

void TestAccessibilityEndToEnd::init() {
    e2e_.init();
}

void TestAccessibilityEndToEnd::cleanup() {
    e2e_.cleanup();
}

void TestAccessibilityEndToEnd::runScript(const QStringList& arguments) {
    QProcess script;
    script.setProcessEnvironment(accessibilityClientEnvironment(e2e_.desktop()));
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(kPython, QStringList{kScript} + arguments);
    QVERIFY(script.waitForStarted(kTimeout));
    const bool finished = script.waitForFinished(8 * kTimeout);
    if (!finished)
        endProcess(script);
    const QByteArray output = script.readAll();
    qInfo().noquote() << QString::fromUtf8(output);
    QVERIFY2(finished && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
             "the AT-SPI check failed (see its output above)");
}

void TestAccessibilityEndToEnd::theCleanupWindowReadsOverAtSpi() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    // Caches worth a figure, so that ticking the row changes the total.
    QVERIFY(allocate(app.home() + QStringLiteral("/.cache/browser/cache2/big"), 300'000'000));
    QVERIFY(allocate(app.home() + QStringLiteral("/.cache/thumbnails/normal/a.png"), 16 * 1024));
    const double freeGB = freeGBOfRoot();
    QVERIFY(freeGB > 1);
    // A yellow warning at the first check; its default action opens the window.
    app.writePreferences({{QStringLiteral("didSetupLogin"), true},
                          {QStringLiteral("yellowGB"), std::ceil(freeGB) + 1000.0},
                          {QStringLiteral("redGB"), std::floor(freeGB / 2.0)}});
    QVERIFY(app.start(accessibilityOn()));

    QTRY_VERIFY_WITH_TIMEOUT(e2e_.notifyCallsSinceInit().size() >= 1, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(e2e_.desktop().invokeDefaultAction(), kTimeout);
    const std::optional<DesktopWindow> window =
        e2e_.waitForWindowNamed(QStringLiteral("^Speicher freigeben$"), kTimeout);
    QVERIFY2(window, "the warning did not open the cleanup window");
    {
        const CleanupWindowWatch watch(e2e_.desktop(), app.pid());
        QTRY_VERIFY_WITH_TIMEOUT(allMeasured(watch.texts()), kTimeout);
    }
    e2e_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});

    runScript({QStringLiteral("cleanup"), QStringLiteral("--window"), QStringLiteral("Speicher freigeben"),
               QStringLiteral("--total-prefix"), QStringLiteral("Ausgewählt: ca. "), QStringLiteral("--report-prefix"),
               QStringLiteral("Fertig – "), QStringLiteral("--busy-text"), QStringLiteral("Wird freigegeben …"),
               QStringLiteral("--artifact"), kArtifacts + QStringLiteral("/atspi-cleanup-window.txt")});
    QVERIFY(app.running());
}

void TestAccessibilityEndToEnd::theThresholdDialogReadsOverAtSpi() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    app.writePreferences(
        {{QStringLiteral("demo"), QStringLiteral("thresholds")}, {QStringLiteral("didSetupLogin"), true}});
    QVERIFY(app.start(accessibilityOn()));
    const std::optional<DesktopWindow> dialog = e2e_.waitForDialogOf(app.pid(), kTimeout);
    QVERIFY2(dialog, "the threshold dialog did not open");
    e2e_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog->id});

    runScript({QStringLiteral("dialog"), QStringLiteral("--window"), QStringLiteral("Halvory"),
               QStringLiteral("--field"), QStringLiteral("Gelbe Warnung unter:"), QStringLiteral("--field"),
               QStringLiteral("Rote Warnung unter:"), QStringLiteral("--button"), QStringLiteral("Sichern"),
               QStringLiteral("--button"), QStringLiteral("Abbrechen"), QStringLiteral("--artifact"),
               kArtifacts + QStringLiteral("/atspi-threshold-dialog.txt")});
    QVERIFY(app.running());
}

QTEST_MAIN(TestAccessibilityEndToEnd)
#include "tst_accessibility_e2e.moc"
