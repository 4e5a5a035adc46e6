// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "E2eSupport.h"
#include "History.h"
#include "SmallFileSystem.h"
#include "WholeFile.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const int kTimeout = 30000;
const QString kEarlyTitle = QStringLiteral("⏳ Speicher bald knapp");
const QString kHistoryItem = QStringLiteral("Verlauf …");

constexpr std::int64_t kHour = 3600;
constexpr double GB = 1e9;

std::int64_t freeBytesOf(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

std::int64_t totalBytesOf(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return std::int64_t(info.f_blocks) * std::int64_t(info.f_frsize);
}

// Every file and folder below `root` with its size and modification time: a changed, added or
// removed file shows.
QStringList treeOf(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries += info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                   QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    return entries;
}

} // namespace

// The forecast in the real program, with the home folder on a file system of known size and a
// history written beforehand: three days of a steady fill of 1 GB an hour with one cleanup run.
// Judged by what the desktop received: the menu the panel renders (xfce4-panel reads it from
// com.canonical.dbusmenu), the notification, the "Verlauf" window on screen, and what
// `--status --json` prints.
class TestForecastEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statusPrintsTheForecastAndWritesNothing();
    void theMenuTheEarlyWarningAndTheHistoryWindow();

private:
    // The app's environment: the home on the test's file system, the history below it.
    QStringList environmentFor(const AppUnderTest& app) const;
    void writeFixture(const AppUnderTest& app) const;

    E2eFixture e2e_{kArtifacts, xfceDesktop()};
    std::unique_ptr<SmallFileSystem> disk_;

    static HeadlessDesktop::Options xfceDesktop() {
        HeadlessDesktop::Options options;
        options.panel = HeadlessDesktop::Panel::xfce;
        return options;
    }
};

void TestForecastEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
}

void TestForecastEndToEnd::init() {
    e2e_.init();
    // An ext4 volume of 300 GB, all but 90 GB of it taken by one file whose blocks are reserved
    // and never written: the image stays small, the program sees a volume of known size.
    disk_ = std::make_unique<SmallFileSystem>(SmallFileSystem::Kind::ext4, qint64(300 * GB));
    if (!disk_->mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a file system here: ") + disk_->error()));
    const QByteArray filler = QFile::encodeName(disk_->path()) + "/.filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const off_t taken = off_t(freeBytesOf(disk_->path()) - std::int64_t(90 * GB));
    const int filled = ::fallocate(fd, 0, 0, taken);
    ::close(fd);
    QVERIFY2(filled == 0, std::strerror(errno));
    QVERIFY(std::abs(freeBytesOf(disk_->path()) - 90 * GB) < 0.01 * GB);
}

void TestForecastEndToEnd::cleanup() {
    e2e_.cleanup();
    disk_.reset();
}

QStringList TestForecastEndToEnd::environmentFor(const AppUnderTest& app) const {
    return {QStringLiteral("HOME=") + disk_->path(),
            QStringLiteral("XDG_STATE_HOME=") + disk_->path() + QStringLiteral("/.local/state"),
            QStringLiteral("XDG_CONFIG_HOME=") + app.configHome()};
}

// Thresholds a few GB under the free space, and 72 hours of history falling 1 GB an hour to it,
// with a cleanup run that won 9 GB 30 hours ago.
void TestForecastEndToEnd::writeFixture(const AppUnderTest& app) const {
    QVERIFY(makeFolders(app.configHome() + QStringLiteral("/halvory")) == 0);
    app.writePreferences(
        {{QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 84.5}, {QStringLiteral("redGB"), 79.5}});
    const QString history = disk_->path() + QStringLiteral("/.local/state/halvory/history.csv");
    QVERIFY(makeFolders(QFileInfo(history).path()) == 0);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const std::int64_t total = totalBytesOf(disk_->path());
    // The file itself takes a few pages: the rows are written against the space left after it.
    const std::int64_t freeNow = freeBytesOf(disk_->path()) - 64 * 1024;
    QByteArray text = historyHeader();
    for (std::int64_t halfHours = 144; halfHours >= 1; --halfHours) {
        const double hours = halfHours / 2.0;
        const double wonBack = hours > 30 ? 9 * GB : 0;
        text += historyLine(
            {now - halfHours * kHour / 2, std::llround(freeNow + hours * GB - wonBack), total, halfHours == 60});
    }
    QVERIFY(replaceFileWhole(history, text) == 0);
}

void TestForecastEndToEnd::statusPrintsTheForecastAndWritesNothing() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    writeFixture(app);
    const QStringList before = treeOf(disk_->path()) + treeOf(app.configHome());

    // No display, no bus: a panel runs it from anywhere.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    for (const QString& entry : environmentFor(app))
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(kProgram, arguments);
        [&] { QVERIFY(process.waitForFinished(kTimeout)); }();
        [&] { QCOMPARE(process.exitStatus(), QProcess::NormalExit); }();
        [&] { QCOMPARE(process.exitCode(), 0); }();
        [&] { QVERIFY2(process.readAllStandardError().isEmpty(), "the status command complained"); }();
        return process.readAllStandardOutput();
    };

    const QByteArray json = run({QStringLiteral("--status"), QStringLiteral("--json")});
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
    QVERIFY(document.isObject());
    const QJsonObject status = document.object();
    QVERIFY2(std::abs(status.value(QStringLiteral("free_bytes")).toDouble() - double(freeBytesOf(disk_->path()))) < 1e6,
             json.constData());
    QCOMPARE(status.value(QStringLiteral("total_bytes")).toDouble(), double(totalBytesOf(disk_->path())));
    QCOMPARE(status.value(QStringLiteral("level")).toString(), QStringLiteral("ok"));
    QCOMPARE(status.value(QStringLiteral("class")).toString(), QStringLiteral("ok"));
    QCOMPARE(status.value(QStringLiteral("yellow_gb")).toDouble(), 84.5);
    QCOMPARE(status.value(QStringLiteral("red_gb")).toDouble(), 79.5);
    QCOMPARE(status.value(QStringLiteral("forecast_level")).toString(), QStringLiteral("yellow"));
    // 5.5 GB at 1 GB an hour, the rate known within a tenth.
    const double seconds = status.value(QStringLiteral("forecast_seconds")).toDouble();
    QVERIFY2(seconds > 4.9 * kHour && seconds < 6.2 * kHour, json.constData());
    QCOMPARE(status.value(QStringLiteral("text")).toString(), QStringLiteral("90"));
    QVERIFY2(status.value(QStringLiteral("tooltip")).toString().contains(QStringLiteral("frei")), json.constData());

    const QString line = QString::fromUtf8(run({QStringLiteral("--status")}));
    static const QRegularExpression expected(QStringLiteral(
        R"(^90,0 GB frei von 29\d GB · Gelb < 84,5 GB · Rot < 79,5 GB · Prognose: Gelb in etwa [56] Stunden\n$)"));
    QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));

    QCOMPARE(treeOf(disk_->path()) + treeOf(app.configHome()), before);
}

void TestForecastEndToEnd::theMenuTheEarlyWarningAndTheHistoryWindow() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    writeFixture(app);
    const QString history = disk_->path() + QStringLiteral("/.local/state/halvory/history.csv");
    std::vector<HistoryRow> rows;
    QCOMPARE(readHistory(history, &rows), 0);
    const size_t rowsBefore = rows.size();
    QVERIFY(app.start(environmentFor(app)));

    // The early warning as the notification server received it.
    QTRY_VERIFY_WITH_TIMEOUT(!e2e_.notifyCallsSinceInit().isEmpty(), kTimeout);
    const NotifyCall call = e2e_.notifyCallsSinceInit().first();
    QCOMPARE(call.appName, QStringLiteral("Halvory"));
    QCOMPARE(call.summary, kEarlyTitle);
    static const QRegularExpression body(
        QStringLiteral(R"(^Bei gleichbleibendem Verbrauch sind in etwa (\d+) Stunden weniger als 79,5 GB frei\.$)"));
    const QRegularExpressionMatch match = body.match(call.body);
    QVERIFY2(match.hasMatch(), qPrintable(call.body));
    QVERIFY2(match.captured(1).toInt() >= 9 && match.captured(1).toInt() <= 11, qPrintable(call.body));
    QCOMPARE(call.replacesId, 0u);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonValue& entry : e2e_.desktop().notificationHistory())
                if (entry.toObject().value(QStringLiteral("summary")).toString() == kEarlyTitle)
                    return true;
            return false;
        }(),
        kTimeout);
    e2e_.shoot(QStringLiteral("forecast-early-warning"));

    // The check became one more row of the file.
    QTRY_VERIFY_WITH_TIMEOUT(readHistory(history, &rows) == 0 && rows.size() == rowsBefore + 1, kTimeout);
    QVERIFY(std::abs(rows.back().time - QDateTime::currentSecsSinceEpoch()) < 120);
    QVERIFY(!rows.back().cleanup);

    // The menu row as the panel renders it: after the thresholds, disabled.
    QString layout;
    QTRY_VERIFY_WITH_TIMEOUT((layout = e2e_.exportedMenuLayout()).contains(kHistoryItem), kTimeout);
    // Not a raw string: moc's reader of this file loses its way in one.
    static const QRegularExpression forecastRow(
        QStringLiteral("\"label\"\\s+variant\\s+string \"Warnung: Gelb < 84,5 GB · Rot < 79,5 GB\"[\\s\\S]*?"
                       "\"label\"\\s+variant\\s+string \"(Prognose: [^\"]*)\""));
    const QRegularExpressionMatch row = forecastRow.match(layout);
    QVERIFY2(row.hasMatch(), qPrintable(layout));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^Prognose: Gelb in etwa [56] Stunden$)"))
                 .match(row.captured(1))
                 .hasMatch(),
             qPrintable(row.captured(1)));

    // "Verlauf …" opens the window; chosen again, it stays the one window.
    e2e_.clickExportedItem(kHistoryItem);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(QStringLiteral("^Verlauf$"), kTimeout);
    QVERIFY2(window, "the history window did not open");
    QVERIFY(window->frame.width() > 400 && window->frame.height() > 250);
    e2e_.clickExportedItem(kHistoryItem);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(e2e_.desktop(), QStringLiteral("^Verlauf$")).size(), 1, kTimeout);
    e2e_.shoot(QStringLiteral("history-window"), window);
    QVERIFY(QFileInfo(kArtifacts + QStringLiteral("/history-window-window.png")).size() > 0);

    QVERIFY(app.running());
}

QTEST_MAIN(TestForecastEndToEnd)
#include "tst_forecast_e2e.moc"
