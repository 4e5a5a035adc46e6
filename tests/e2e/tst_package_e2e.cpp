// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppId.h"
#include "E2eSupport.h"
#include "WindowIcon.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// Builds the Debian package from the finished build tree, unpacks it into a temporary root and
// checks both from outside: file list, control fields, icons, version strings and the program
// running on a headless desktop. initTestCase fills `arch_`, `deb_` and `root_` and then starts
// the desktop; the test functions only read these, so they depend on that setup and not on each
// other. Command-line tools go through run(), which reports output and exit code. The program is
// started either by AppUnderTest or by the desktop launcher, and in the second case it has to be
// found again in /proc and ended by pid.
const QString kBuildDir = QStringLiteral(HALVORY_BUILD_DIR);
const QString kCpack = QStringLiteral(HALVORY_CPACK);
const QString kVersion = QStringLiteral(HALVORY_VERSION);
const QString kArtifacts = QStringLiteral(ARTIFACTS_DIR);
const QString kAppIdText = QString::fromLatin1(kAppId);
const int kLaunchTimeout = 30000;

// `exitCode` stays -1 unless the program ended normally, so a comparison with 0 also catches a
// program that could not start, crashed or ran out of time.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` to its end; standard output and error apart.
Run run(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    // waitForFinished() also returns false when the program could not be started, so a missing
    // tool ends up here too, with its name in `err` and the exit code still -1.
    if (!process.waitForFinished(timeoutMs)) {
        endProcess(process);
        result.err = "did not finish: " + program.toLocal8Bit();
        return result;
    }
    // After a crash QProcess has no valid exit code to offer, so -1 stands in for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The children of this process (it is their subreaper) that run `executable`.
QList<pid_t> childrenRunning(const QString& executable) {
    QList<pid_t> found;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc also holds folders such as "self" and "sys"; only names that parse as a number are
        // processes.
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process can end between the listing and this open, so a file that is gone is skipped
        // and not treated as an error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
        const QByteArray text = stat.readAll();
        // For "4711 (my app) S 812 ..." the cut starts two characters after the last bracket,
        // leaving "S 812 ...": field 0 is the state and field 1 the parent's pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A process that died before the read leaves an empty text and a single empty field, which
        // the size check turns away. The exe link holds the resolved path of the binary, so
        // `executable` must be absolute and free of symbolic links to match.
        if (fields.size() > 1 && fields[1] == self.toLatin1() &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == executable)
            found += pid;
    }
    return found;
}

// Ends a child of ours by its pid and reaps it.
void endChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    // Up to 50 polls of 100 ms give the program about five seconds to leave on SIGTERM; after that
    // SIGKILL and a blocking waitpid() finish it. waitpid() works only on children of this
    // process, which is why initTestCase makes it the subreaper.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        // qWait() keeps this process's event loop running during the pause, which a plain sleep
        // would not.
        QTest::qWait(100);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

// The Debian package as a user gets it: built by CPack from this build, unpacked into a fresh
// folder (the machine's own system is not touched), checked by the Debian and freedesktop tools,
// and the installed program run on a headless desktop, also started through its launcher.
class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unpackedTreeIsWhatThePackageLists();
    void controlFieldsAndNoMaintainerScripts();
    void iconsAreFoundUnderTheApplicationId();
    // QtTest calls this one first to fill a table, then runs toolsAcceptWhatWasBuilt() once for
    // each row.
    void toolsAcceptWhatWasBuilt_data();
    void toolsAcceptWhatWasBuilt();
    void versionAgreesEverywhere();
    void installedProgramRunsAndStartsAtLoginFromItsPlace();
    void windowsCarryTheApplicationIcon();
    void launcherStartsTheInstalledProgram();

private:
    // `relative` must not begin with a slash: QTemporaryDir::filePath() returns an empty string
    // for an absolute path.
    QString installed(const QString& relative) const { return root_.filePath(relative); }
    QStringList installedEnvironment() const;

    E2eFixture e2e_{kArtifacts};
    // Both temporary folders are removed when the test object is destroyed, so paths into them are
    // valid only during the run.
    QTemporaryDir packageDir_;
    QTemporaryDir root_;
    QString deb_;
    // The architecture as dpkg names it, for example amd64; it is part of the package's file name
    // and must equal its Architecture field.
    QString arch_;
};

// A failed check in here makes QtTest skip the test functions, so they can take the package, the
// unpacked tree and the desktop for granted.
void TestPackage::initTestCase() {
    // Looking for the tools first gives a clear message before the long package build, where a
    // later failure would only show as exit code -1.
    for (const char* tool :
         {"dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli", "desktop-file-validate", "gtk-launch"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
    // Children that the launcher leaves behind become ours, so the test can end them by pid.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QCOMPARE(arch.exitCode, 0);
    arch_ = QString::fromLatin1(arch.out.trimmed());

    // The package of this build, made as `make package` makes it, into a folder of the test's own.
    const Run cpack = run(kCpack,
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           kBuildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), packageDir_.path()},
                          600000);
    QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());
    const QStringList debs = QDir(packageDir_.path()).entryList({QStringLiteral("*.deb")});
    // Comparing the whole list demands exactly one package with exactly this name: version 1.2.0
    // on amd64 has to give halvory_1.2.0_amd64.deb and nothing beside it.
    QCOMPARE(debs, QStringList{QStringLiteral("halvory_%1_%2.deb").arg(kVersion, arch_)});
    deb_ = packageDir_.filePath(debs.first());

    // `-x` only extracts the files: nothing is registered with dpkg and no maintainer script runs,
    // so this needs no root rights.
    const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_.path()});
    QVERIFY2(unpack.exitCode == 0, unpack.err.constData());

    QString error;
    QVERIFY2(e2e_.start(&error), qPrintable(error));
}

void TestPackage::init() {
    e2e_.init();
}

// QtTest calls this after a failed test function as well, and after each row of a data-driven one.
void TestPackage::cleanup() {
    e2e_.cleanup();
}

QStringList TestPackage::installedEnvironment() const {
    // Setting the variable replaces the built-in default, so the two system folders have to be
    // named again after the unpacked tree. The tree comes first and wins where both hold a file of
    // the same name.
    return {QStringLiteral("XDG_DATA_DIRS=") + installed(QStringLiteral("usr/share")) +
            QStringLiteral(":/usr/local/share:/usr/share")};
}

void TestPackage::unpackedTreeIsWhatThePackageLists() {
    const Run listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb_});
    QCOMPARE(listing.exitCode, 0);
    // drwxr-xr-x root/root 0 2026-12-16 18:00 ./usr/bin/
    static const QRegularExpression line(QStringLiteral(R"(^(\S+) (\S+)\s+\d+ \S+ \S+ \./(.*)$)"));
    // Files only, as paths without the leading "./": "./usr/bin/halvory" is stored as
    // "usr/bin/halvory", the form that relativeFilePath() gives for the unpacked side below.
    QSet<QString> listed;
    for (const QString& text : QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(2), QStringLiteral("root/root"));
        const QString path = match.captured(3);
        const QString mode = match.captured(1);
        if (mode.startsWith(QLatin1Char('d'))) {
            QCOMPARE(mode, QStringLiteral("drwxr-xr-x"));
            continue;
        }
        // The program is the one executable file. The exact comparison also turns away symbolic
        // links, whose mode starts with "l", and any setuid bit.
        QCOMPARE(mode, path == QLatin1String("usr/bin/halvory") ? QStringLiteral("-rwxr-xr-x")
                                                                : QStringLiteral("-rw-r--r--"));
        listed += path;
    }
    QSet<QString> unpacked;
    QDirIterator files(root_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        unpacked += QDir(root_.path()).relativeFilePath(files.next());
    // Compared as sets, so the order of the archive and of the directory walk does not matter; a
    // file on one side only makes it fail.
    QCOMPARE(unpacked, listed);

    const QStringList expected = {
        QStringLiteral("usr/bin/halvory"),
        QStringLiteral("usr/share/applications/%1.desktop").arg(kAppIdText),
        QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppIdText),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppIdText),
        QStringLiteral("usr/share/man/man1/halvory.1.gz"),
        QStringLiteral("usr/share/doc/halvory/copyright"),
        QStringLiteral("usr/share/doc/halvory/changelog.gz"),
    };
    for (const QString& path : expected)
        QVERIFY2(listed.contains(path), qPrintable(path));
    // Nothing outside /usr, nothing of the build (tests, libraries) on board.
    for (const QString& path : listed) {
        QVERIFY2(path.startsWith(QLatin1String("usr/bin/halvory")) || path.startsWith(QLatin1String("usr/share/")),
                 qPrintable(path));
    }
    const Run type = run(QStringLiteral("file"), {QStringLiteral("-b"), installed(QStringLiteral("usr/bin/halvory"))});
    // "not stripped" contains "stripped", so the first test alone would accept a binary that still
    // has its symbols.
    QVERIFY2(type.out.contains("stripped") && !type.out.contains("not stripped"), type.out.constData());
}

void TestPackage::controlFieldsAndNoMaintainerScripts() {
    const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_});
    QCOMPARE(fields.exitCode, 0);
    QMap<QString, QString> control;
    QString last;
    for (const QString& text : QString::fromUtf8(fields.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line that starts with a blank continues the field before it. It is added with its line
        // break, which the Description check further down counts.
        if (text.startsWith(QLatin1Char(' '))) {
            control[last] += QLatin1Char('\n') + text;
            continue;
        }
        last = text.section(QLatin1Char(':'), 0, 0);
        // Section 1 to the end keeps later colons, so a value that has colons of its own stays
        // whole.
        control[last] = text.section(QLatin1Char(':'), 1).trimmed();
    }
    QCOMPARE(control.value(QStringLiteral("Package")), QStringLiteral("halvory"));
    QCOMPARE(control.value(QStringLiteral("Version")), kVersion);
    QCOMPARE(control.value(QStringLiteral("Architecture")), arch_);
    QCOMPARE(control.value(QStringLiteral("Section")), QStringLiteral("utils"));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\S.* <[^@<> ]+@[^@<> ]+>$)"))
                 .match(control.value(QStringLiteral("Maintainer")))
                 .hasMatch(),
             qPrintable(control.value(QStringLiteral("Maintainer"))));
    // The number of line breaks is the number of continuation lines: a long description of at
    // least three lines has to follow the one-line summary.
    QVERIFY(control.value(QStringLiteral("Description")).count(QLatin1Char('\n')) >= 3);
    // dpkg-shlibdeps found the libraries; what is loaded without being linked is added by hand.
    const QString depends = control.value(QStringLiteral("Depends"));
    // The pattern demands a whole package name: "libc6 (>= 2.34)" matches through the blank after
    // the name, "libc6-dev" does not. The name is escaped because the plus signs of libstdc++6
    // would otherwise be read as quantifiers.
    for (const char* package : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6",
                                "qt6-qpa-plugins", "hicolor-icon-theme"})
        QVERIFY2(depends.contains(QRegularExpression(
                     QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(QLatin1String(package))))),
                 qPrintable(package + QStringLiteral(" missing in: ") + depends));

    // Icon cache and menu are refreshed by the triggers of hicolor-icon-theme and
    // desktop-file-utils; the package brings no scripts and no conffiles of its own, so removing
    // it removes every file it installed and nothing of the user's.
    QTemporaryDir controlDir;
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb_, controlDir.path()}).exitCode, 0);
    // entryList() sorts by name, so the order is fixed. A postinst, prerm or conffiles file would
    // be an extra entry and fail the comparison.
    QCOMPARE(QDir(controlDir.path()).entryList(QDir::Files), (QStringList{"control", "md5sums"}));
    QProcess check;
    // The paths in md5sums are relative to the root of the package, so md5sum has to run inside
    // the unpacked tree. run() sets no working folder, hence the separate QProcess.
    check.setWorkingDirectory(root_.path());
    check.start(QStringLiteral("md5sum"),
                {QStringLiteral("--check"), QStringLiteral("--quiet"), controlDir.filePath(QStringLiteral("md5sums"))});
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAll().constData());
}

void TestPackage::iconsAreFoundUnderTheApplicationId() {
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path =
            installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppIdText));
        // An image that is missing or cannot be read has size 0x0, so this one comparison covers
        // both existence and dimensions.
        QCOMPARE(QImage(path).size(), QSize(size, size));
    }
    // The desktop's theme lookup, as launchers and task bars do it, finds the application icon
    // in the installed tree. The theme's index comes from hicolor-icon-theme, which the package
    // depends on; this machine's copy has no icon of ours.
    QVERIFY(QFileInfo::exists(QStringLiteral("/usr/share/icons/hicolor/index.theme")));
    // With an icon of the same name in the system's theme, the lookup below could succeed without
    // the unpacked tree.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/share/icons/hicolor/48x48/apps/%1.png").arg(kAppIdText)));
    // Theme name and search paths apply to the whole process, so they are saved here for the tests
    // that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({installed(QStringLiteral("usr/share/icons")), QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = QIcon::fromTheme(kAppIdText);
    // Compared premultiplied, the form pixmaps keep.
    const QImage drawn = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Put back before the comparisons, because a failing QCOMPARE returns from the function at
    // once. The pixmap is already drawn by then, while the changed search paths were still in
    // force.
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    // A name the theme lookup does not find gives an empty pixmap, which shows up here as a wrong
    // size before the pixels are compared.
    QCOMPARE(drawn.size(), QSize(48, 48));
    QCOMPARE(drawn, QImage(installed(QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png").arg(kAppIdText)))
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestPackage::toolsAcceptWhatWasBuilt_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    // A path inside the unpacked tree; an empty one stands for the package file itself.
    QTest::addColumn<QString>("file");

    // Hints of desktop-file-validate (two main categories, as wanted) and lintian's
    // informational tags are fine; errors and warnings are not.
    QTest::newRow("the launcher passes desktop-file-validate")
        << "desktop-file-validate" << QStringList{}
        << QStringLiteral("usr/share/applications/%1.desktop").arg(kAppIdText);
    QTest::newRow("the AppStream entry passes appstreamcli validate")
        << "appstreamcli" << QStringList{"validate", "--no-net", "--pedantic"}
        << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppIdText);
    QTest::newRow("the package passes lintian") << "lintian" << QStringList{"--fail-on", "error,warning"} << QString();
}

void TestPackage::toolsAcceptWhatWasBuilt() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // The file goes last, after the options. The limit of five minutes replaces run()'s default of
    // two.
    const Run check = run(tool, arguments + QStringList{file.isEmpty() ? deb_ : installed(file)}, 300000);
    const QByteArray said = check.out + check.err;
    QVERIFY2(check.exitCode == 0, said.constData());
    // The output is searched as well as the exit code, since a tool may report a warning and still
    // exit with 0. "W: halvory: some-tag" at the start of a line matches the first branch, "file:
    // error: text" the second; lines with "I: " or "hint: " pass.
    static const QRegularExpression complaint(QStringLiteral(R"((^[EW]: )|(\b(error|warning): ))"),
                                              QRegularExpression::MultilineOption);
    QVERIFY2(!complaint.match(QString::fromUtf8(said)).hasMatch(), said.constData());
}

void TestPackage::versionAgreesEverywhere() {
    const Run version = run(installed(QStringLiteral("usr/bin/halvory")), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, (QStringLiteral("halvory ") + kVersion + QLatin1Char('\n')).toUtf8());

    QFile metainfo(installed(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppIdText)));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    // match() stops at the first release element, so the current version has to be the topmost
    // entry. Without any match captured(1) is empty and the comparison below fails.
    const QRegularExpressionMatch release = QRegularExpression(QStringLiteral(R"re(<release version="([^"]+)")re"))
                                                .match(QString::fromUtf8(metainfo.readAll()));
    QCOMPARE(release.captured(1), kVersion);

    const Run changelog =
        run(QStringLiteral("zcat"), {installed(QStringLiteral("usr/share/doc/halvory/changelog.gz"))});
    // The first line of a Debian changelog names the newest version, as in "halvory (1.2.0) ". A
    // failed zcat leaves no output and fails here too.
    QVERIFY2(changelog.out.startsWith("halvory (" + kVersion.toUtf8() + ") "), changelog.out.constData());

    const Run manual = run(QStringLiteral("zcat"), {installed(QStringLiteral("usr/share/man/man1/halvory.1.gz"))});
    QVERIFY2(manual.out.startsWith(".TH HALVORY 1 ") && manual.out.contains("\"Halvory " + kVersion.toUtf8() + "\""),
             manual.out.left(200).constData());
}

void TestPackage::installedProgramRunsAndStartsAtLoginFromItsPlace() {
    const QString program = installed(QStringLiteral("usr/bin/halvory"));
    AppUnderTest app(e2e_.desktop(), program);
    // A first launch: no didSetupLogin yet. "menu" prints the tray place once launching is done.
    app.writePreferences({{QStringLiteral("demo"), QStringLiteral("menu")}});
    QVERIFY(app.start(installedEnvironment()));
    QTRY_VERIFY_WITH_TIMEOUT(app.standardOutput().startsWith("STATUS "), kLaunchTimeout);
    // The pattern covers the whole output, so anything printed besides this one line fails.
    // Coordinates may be negative.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^STATUS -?\d+ -?\d+\n$)"))
                .match(QString::fromLatin1(app.standardOutput()))
                .hasMatch());
    QVERIFY(app.running());
    e2e_.shoot(QStringLiteral("installed-menu"));

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(app.autostartPath()), kLaunchTimeout);
    QFile entry(app.autostartPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The line breaks on both sides make this a match of the full line. The path must be the one
    // in the temporary root, which shows that the entry is made from where the program really
    // runs.
    QVERIFY2(text.contains("\nExec=\"" + QFile::encodeName(program) + "\"\n"), text.constData());
    QVERIFY2(text.contains("\nIcon=" + QByteArray(kAppId) + "\n"), text.constData());
    // Stricter than the check of the packaged launcher: here even a hint from the validator counts
    // as a failure, because any output does.
    const Run validate = run(QStringLiteral("desktop-file-validate"), {app.autostartPath()});
    QVERIFY2(validate.exitCode == 0 && (validate.out + validate.err).trimmed().isEmpty(),
             (validate.out + validate.err).constData());
    app.stop();
}

void TestPackage::windowsCarryTheApplicationIcon() {
    AppUnderTest app(e2e_.desktop(), installed(QStringLiteral("usr/bin/halvory")));
    app.writePreferences(
        {{QStringLiteral("didSetupLogin"), true}, {QStringLiteral("demo"), QStringLiteral("thresholds")}});
    QVERIFY(app.start(installedEnvironment()));
    const std::optional<DesktopWindow> dialog = e2e_.waitForDialogOf(app.pid(), kLaunchTimeout);
    QVERIFY2(dialog, "the threshold dialog did not open");
    e2e_.shoot(QStringLiteral("installed-threshold-dialog"), dialog);

    // The window manager gets the installed icon: one of the images is the 32-pixel PNG (Qt hands
    // them over with straight alpha, so soft edges may round by a step or two).
    const QList<QImage> icons = windowIcons(e2e_.desktop().display(), dialog->id.toULong());
    QVERIFY(!icons.isEmpty());
    const QImage expected =
        QImage(installed(QStringLiteral("usr/share/icons/hicolor/32x32/apps/%1.png").arg(kAppIdText)))
            .convertToFormat(QImage::Format_ARGB32);
    const auto sameDrawing = [&expected](const QImage& icon) {
        // Comes first because the window may offer several sizes, and because pixel() below must
        // stay within both images.
        if (icon.size() != expected.size())
            return false;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb a = icon.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                // Alpha may differ by 2 and each colour by 8. Colour is judged only above alpha
                // 64, because converting from premultiplied form is coarse for faint pixels: at
                // alpha 16 one step of a stored colour becomes about 255/16 = 16 steps, at alpha
                // 64 only about 4.
                if (std::abs(qAlpha(a) - qAlpha(b)) > 2 ||
                    (qAlpha(b) > 64 && (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                                        std::abs(qBlue(a) - qBlue(b)) > 8)))
                    return false;
            }
        return true;
    };
    QVERIFY2(std::any_of(icons.begin(), icons.end(), sameDrawing),
             qPrintable(QStringLiteral("none of %1 icon images is the 32-pixel drawing").arg(icons.size())));
}

void TestPackage::launcherStartsTheInstalledProgram() {
    const QString program = installed(QStringLiteral("usr/bin/halvory"));
    AppUnderTest home(e2e_.desktop(), program); // only its home folder and preferences are used
    home.writePreferences({{QStringLiteral("didSetupLogin"), true}});

    // Starts from the desktop's own environment, so the launcher reaches its display and session
    // bus; the entries below redirect only the home folder, the system bus and the search paths.
    QProcessEnvironment env = e2e_.desktop().environment();
    env.insert(QStringLiteral("HOME"), home.home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.home() + QStringLiteral("/no-system-bus"));
    // Only the unpacked tree has the launcher, and only its bin folder the program.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), installed(QStringLiteral("usr/share")));
    env.insert(QStringLiteral("PATH"), installed(QStringLiteral("usr/bin")) + QStringLiteral(":/usr/bin:/bin"));
    // gtk-launch takes the application id without the ".desktop" ending. It returns once the
    // program is started, so exit code 0 says nothing yet about the program itself.
    const Run launch = run(QStringLiteral("gtk-launch"), {kAppIdText}, 60000, env);
    QVERIFY2(launch.exitCode == 0, (launch.out + launch.err).constData());

    QList<pid_t> started;
    QTRY_VERIFY_WITH_TIMEOUT(!(started = childrenRunning(program)).isEmpty(), kLaunchTimeout);
    // One click on the launcher must give one process; the pid is then used both to find its
    // windows and to end it.
    QCOMPARE(started.size(), 1);
    const pid_t pid = started.first();
    // It came up on the desktop: its tray icon is there.
    const std::optional<DesktopWindow> tray = E2eFixture::waitForWindow(
        [&]() -> std::optional<DesktopWindow> {
            // Matching by pid keeps windows of the panel or of other programs from counting as the
            // icon.
            const QList<DesktopWindow> windows = visibleWindowsOf(e2e_.desktop(), pid);
            return windows.isEmpty() ? std::nullopt : std::optional<DesktopWindow>(windows.first());
        },
        kLaunchTimeout);
    e2e_.shoot(QStringLiteral("installed-launched"));
    // Ended before the result is checked: a failing QVERIFY2 returns at once and would leave the
    // program running on the desktop.
    endChild(pid);
    QVERIFY2(tray, "the launched program showed no tray icon");
}

// Provides the GUI application object that the pixmap drawing in the icon test needs.
QTEST_MAIN(TestPackage)
#include "tst_package_e2e.moc"
