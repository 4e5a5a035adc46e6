// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtSpiWatch.h"
#include "E2eSupport.h"
#include "SmallFileSystem.h"
#include "WholeFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

const QString kProgram = QStringLiteral(HALVORY_PROGRAM);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const int kTimeout = 30000;
const QString kHistoryItem = QStringLiteral("Verlauf …");
constexpr qint64 MB = 1'000'000;

// A file whose blocks are allocated without writing them: the walk counts blocks.
bool allocate(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool done = ::fallocate(fd, 0, 0, off_t(bytes)) == 0;
    ::close(fd);
    return done;
}

} // namespace

// Folder growth in the real program, with the home on a file system of its own: `--growth --json`
// takes a snapshot, a folder is filled, the next `--growth --json` lists it first, `--status
// --json` gives the same list without measuring, and the "Verlauf" window shows it under the
// chart, read over AT-SPI (a screenshot kept for the README).
class TestGrowthEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theFilledFolderIsListedFirst();

private:
    QStringList environmentFor(const AppUnderTest& app) const;
    QByteArray run(const AppUnderTest& app, const QStringList& arguments) const;

    E2eFixture e2e_{kArtifacts, xfceDesktop()};
    std::unique_ptr<SmallFileSystem> disk_;

    static HeadlessDesktop::Options xfceDesktop() {
        HeadlessDesktop::Options options;
        options.panel = HeadlessDesktop::Panel::xfce;
        return options;
    }
};

void TestGrowthEndToEnd::initTestCase() {
    QVERIFY(QFileInfo(kProgram).isExecutable());
    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
    QVERIFY2(startAccessibilityBus(e2e_.desktop(), &error), qPrintable(error));
}

void TestGrowthEndToEnd::init() {
    e2e_.init();
    // 2 GB: a folder of 2 MB or more is kept in a snapshot (0.1 % of the volume).
    disk_ = std::make_unique<SmallFileSystem>(SmallFileSystem::Kind::ext4, qint64(2000) * MB);
    if (!disk_->mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a file system here: ") + disk_->error()));
}

void TestGrowthEndToEnd::cleanup() {
    e2e_.cleanup();
    disk_.reset();
}

QStringList TestGrowthEndToEnd::environmentFor(const AppUnderTest& app) const {
    return {QStringLiteral("HOME=") + disk_->path(),
            QStringLiteral("XDG_STATE_HOME=") + disk_->path() + QStringLiteral("/.local/state"),
            QStringLiteral("XDG_CONFIG_HOME=") + app.configHome()};
}

// Runs the program without a display, as a script would; its standard output.
QByteArray TestGrowthEndToEnd::run(const AppUnderTest& app, const QStringList& arguments) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString& entry : environmentFor(app))
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(kProgram, arguments);
    [&] { QVERIFY(process.waitForFinished(kTimeout)); }();
    [&] { QCOMPARE(process.exitStatus(), QProcess::NormalExit); }();
    [&] { QCOMPARE(process.exitCode(), 0); }();
    const QByteArray err = process.readAllStandardError();
    [&] { QVERIFY2(err.isEmpty(), err.constData()); }();
    return process.readAllStandardOutput();
}

void TestGrowthEndToEnd::theFilledFolderIsListedFirst() {
    AppUnderTest app(e2e_.desktop(), kProgram);
    QVERIFY(makeFolders(app.configHome() + QStringLiteral("/halvory")) == 0);
    // Thresholds far below the free space: no warning covers the window.
    app.writePreferences(
        {{QStringLiteral("didSetupLogin"), true}, {QStringLiteral("yellowGB"), 0.2}, {QStringLiteral("redGB"), 0.1}});
    const QString home = disk_->path();
    QVERIFY(allocate(home + QStringLiteral("/Documents/letters.bin"), 40 * MB));
    QVERIFY(allocate(home + QStringLiteral("/Downloads/notes.bin"), 30 * MB));

    // The first snapshot: nothing to compare with yet.
    QJsonParseError error{};
    QByteArray json = run(app, {QStringLiteral("--growth"), QStringLiteral("--json")});
    QJsonObject first = QJsonDocument::fromJson(json, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
    QVERIFY2(first.value(QStringLiteral("since")).isNull(), json.constData());
    QCOMPARE(first.value(QStringLiteral("growth")).toArray().size(), 0);
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/.local/state/halvory/folders.txt")));

    // A folder is filled; the next snapshot is a second later at least.
    QVERIFY(allocate(home + QStringLiteral("/Downloads/iso/debian.iso"), 600 * MB));
    QVERIFY(allocate(home + QStringLiteral("/Documents/more.bin"), 20 * MB));
    QThread::msleep(1100);
    json = run(app, {QStringLiteral("--growth"), QStringLiteral("--json")});
    const QJsonObject second = QJsonDocument::fromJson(json, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
    QVERIFY2(second.value(QStringLiteral("since")).toInteger() > 0, json.constData());
    const QJsonArray growth = second.value(QStringLiteral("growth")).toArray();
    QVERIFY2(growth.size() >= 2, json.constData());
    const QJsonObject top = growth.first().toObject();
    QCOMPARE(top.value(QStringLiteral("path")).toString(), home + QStringLiteral("/Downloads/iso"));
    QVERIFY2(top.value(QStringLiteral("bytes_change")).toInteger() >= 600 * MB, json.constData());
    QVERIFY2(top.value(QStringLiteral("bytes_now")).toInteger() >= 600 * MB, json.constData());
    QCOMPARE(growth.at(1).toObject().value(QStringLiteral("path")).toString(), home + QStringLiteral("/Documents"));
    // Downloads grew by its one child alone: not listed beside it.
    for (const QJsonValue& row : growth)
        QVERIFY(row.toObject().value(QStringLiteral("path")).toString() != home + QStringLiteral("/Downloads"));

    // The status command reads the same list and measures nothing.
    const QByteArray stored = fileBytes(home + QStringLiteral("/.local/state/halvory/folders.txt"));
    json = run(app, {QStringLiteral("--status"), QStringLiteral("--json")});
    const QJsonObject status = QJsonDocument::fromJson(json, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
    QCOMPARE(status.value(QStringLiteral("growth")).toArray(), growth);
    QCOMPARE(fileBytes(home + QStringLiteral("/.local/state/halvory/folders.txt")), stored);

    const QString text = QString::fromUtf8(run(app, {QStringLiteral("--growth")}));
    QVERIFY2(text.startsWith(QStringLiteral("~/Downloads/iso: +6")), qPrintable(text));

    // The window: "Verlauf …" from the menu, the list under the chart.
    QVERIFY(app.start(environmentFor(app) + accessibilityOn()));
    QString layout;
    QTRY_VERIFY_WITH_TIMEOUT((layout = e2e_.exportedMenuLayout()).contains(kHistoryItem), kTimeout);
    e2e_.clickExportedItem(kHistoryItem);
    const std::optional<DesktopWindow> window = e2e_.waitForWindowNamed(QStringLiteral("^Verlauf$"), kTimeout);
    QVERIFY2(window, "the history window did not open");
    QTest::qWait(1000); // drawn
    e2e_.shoot(QStringLiteral("growth"), window);
    QVERIFY(QFileInfo(kArtifacts + QStringLiteral("/growth-window.png")).size() > 0);

    // As a screen reader finds it: the labels after the heading are the rows, the filled folder
    // first, and its row's button names the folder.
    QByteArray said;
    const QJsonArray objects = windowObjects(e2e_.desktop(), app.pid(), QStringLiteral("Verlauf"), &said);
    QStringList rows;
    bool below = false;
    std::optional<QJsonObject> button;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString role = object.value(QStringLiteral("role")).toString();
        const QString name = object.value(QStringLiteral("name")).toString();
        if (role == QStringLiteral("label") && below)
            rows += name;
        below = below || (role == QStringLiteral("label") && name == QStringLiteral("Was wächst"));
        if (role == QStringLiteral("push button") && name == QStringLiteral("~/Downloads/iso im Dateimanager zeigen"))
            button = object;
    }
    QVERIFY2(!rows.isEmpty(), said.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("^~/Downloads/iso: \\+6\\d\\d MB seit .+, jetzt 6\\d\\d MB$"))
                 .match(rows.first())
                 .hasMatch(),
             qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY2(button, said.constData());
    QCOMPARE(button->value(QStringLiteral("description")).toString(), rows.first());
    QVERIFY(app.running());
}

QTEST_MAIN(TestGrowthEndToEnd)
#include "tst_growth_e2e.moc"
