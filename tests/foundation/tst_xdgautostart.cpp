// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/XdgAutostart.h"

#include "AppId.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Checks how XdgAutostart writes, reads and removes a desktop entry that starts a program at
// login. Tables cover the quoting of the program path and the status read from given entry texts,
// while external tools confirm that a written entry is valid and can be launched. Tests that touch
// the disk work in a temporary folder of their own, so they share no files and need no order among
// themselves. Most pass that folder to the constructor; the last sets XDG_CONFIG_HOME instead.
// Failures are provoked by putting a file or folder in the way rather than by permissions.
class TestXdgAutostart : public QObject {
    Q_OBJECT
private slots:
    // Qt Test does not count a slot ending in _data as a test. It calls it to fill the table for
    // the slot of the same name, then runs that slot once per row.
    void execValue_data();
    void execValue();
    void entryPassesDesktopFileValidate_data();
    void entryPassesDesktopFileValidate();
    void entryStartsTheProgramThroughGio();
    void status_data();
    void status();
    void anUnreadableEntryIsNotEnabled();
    void registerThenUnregister();
    void registerReplacesAHiddenEntry();
    void unregisterWithoutEntrySucceeds();
    void registerFailsWhenTheFolderCannotBeMade();
    void unregisterFailsWithAReason();
    void followsXdgConfigHome();
};

namespace {

// A missing or unopenable file gives the same empty result as an empty one. The polling for the
// launch marker relies on this while the file does not exist yet.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first, so callers can write an entry before any autostart folder
// exists. A failed QVERIFY returns from this helper only: the test is marked as failed, but the
// caller carries on. The file is closed on return, so its content is complete for the next step.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

void TestXdgAutostart::execValue_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("value");

    QTest::newRow("a plain path is quoted") << "/usr/bin/halvory"
                                            << R"("/usr/bin/halvory")";
    QTest::newRow("blanks stay inside the quotes") << "/opt/my apps/halvory"
                                                   << R"("/opt/my apps/halvory")";
    // Two layers of escaping apply. Quoting the argument turns " into \" and the string escape of
    // the desktop file then doubles the backslash, giving \\" in the file. The backquote and the
    // dollar sign take the same path.
    QTest::newRow("a double quote is escaped twice") << R"(/a"b)"
                                                     << R"("/a\\"b")";
    QTest::newRow("a backquote is escaped twice") << "/a`b"
                                                  << R"("/a\\`b")";
    QTest::newRow("a dollar sign is escaped twice") << "/a$b"
                                                    << R"("/a\\$b")";
    // Both layers double the backslash: one becomes two through the quoting, and two become four
    // through the string escape.
    QTest::newRow("a backslash becomes four") << R"(/a\b)"
                                              << R"("/a\\\\b")";
    // A single % would begin a field code such as %f in an Exec value, so a literal one is written
    // as %%.
    QTest::newRow("a percent sign is doubled") << "/100%/halvory"
                                               << R"("/100%%/halvory")";
    QTest::newRow("a single quote needs nothing inside double quotes") << "/it's/halvory"
                                                                       << R"("/it's/halvory")";
    // The program holds a real tab, while the raw string on the expected side holds a backslash
    // and the letter t. Only the string escape acts here, so there is one backslash and not two.
    QTest::newRow("a tab is written as a string escape") << "/a\tb"
                                                         << R"("/a\tb")";
    QTest::newRow("a line break is written as a string escape") << "/a\nb"
                                                                << R"("/a\nb")";
    QTest::newRow("non-ASCII letters stay as they are")
        << QStringLiteral("/home/jürgen/halvory") << QStringLiteral("\"/home/jürgen/halvory\"");
}

void TestXdgAutostart::execValue() {
    QFETCH(QString, program);
    QFETCH(QString, value);
    QCOMPARE(XdgAutostart::execValue(program), value);
}

void TestXdgAutostart::entryPassesDesktopFileValidate_data() {
    QTest::addColumn<QString>("program");

    QTest::newRow("a plain path") << "/usr/bin/halvory";
    QTest::newRow("a path with blanks and double quotes") << R"(/opt/My "Tray" Apps/halvory)";
    QTest::newRow("a path with every character the quoting escapes") << R"(/opt/a b"c$d`e\f/halvory)";
    QTest::newRow("a path with a percent sign") << "/opt/100% sure/halvory";
    QTest::newRow("a path with a single quote and umlauts") << QStringLiteral("/home/o'brien/Programme/Größe/halvory");
}

void TestXdgAutostart::entryPassesDesktopFileValidate() {
    QFETCH(QString, program);
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    QTemporaryDir config;
    XdgAutostart autostart(program, config.path());
    QString error;
    QVERIFY2(autostart.registerItem(&error), qPrintable(error));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to the process as a list without a shell, so the entry path needs no
    // quoting of its own.
    validate.start(validator, {autostart.entryPath()});
    QVERIFY(validate.waitForFinished());
    const QByteArray output = validate.readAll();
    // The exit code alone is not enough, because the validator can print warnings and still return
    // 0. Merged channels bring its error output into the same text, which must be empty.
    QVERIFY2(validate.exitCode() == 0 && output.trimmed().isEmpty(), output.constData());
    // The session's autostart list shows the application icon.
    QVERIFY(readAll(autostart.entryPath()).contains("\nIcon=" + QByteArray(kAppId) + "\n"));
}

// The real proof of the quoting: a desktop launcher starts the program from the entry.
void TestXdgAutostart::entryStartsTheProgramThroughGio() {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio is not installed (package libglib2.0-bin)");
    QTemporaryDir root;
    // GLib refuses a "%" in the program path when it loads an entry, so it is left out here.
    const QString folder = root.path() + QStringLiteral(R"(/My "Tray" $HOME `id` \x Apps)");
    QVERIFY(QDir().mkpath(folder));
    const QString marker = root.path() + QStringLiteral("/started");
    const QString program = folder + QStringLiteral("/halvory");
    // The script writes the path it was started by into the file named by MARKER. It prints no
    // line break, so the content can be compared with the program path exactly.
    writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$MARKER\"\n");
    QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // The config folder does not exist yet, so registerItem() has to create it along with the
    // autostart folder.
    XdgAutostart autostart(program, root.path() + QStringLiteral("/config"));
    QString error;
    QVERIFY2(autostart.registerItem(&error), qPrintable(error));

    QProcess launch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The entry has no place for the marker path, so it travels through the environment that the
    // launched script inherits from gio.
    env.insert(QStringLiteral("MARKER"), marker);
    launch.setProcessEnvironment(env);
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(gio, {QStringLiteral("launch"), autostart.entryPath()});
    QVERIFY(launch.waitForFinished());
    QVERIFY2(launch.exitCode() == 0, launch.readAll().constData());
    // gio does not wait for the program it launches, so the marker may appear only after gio has
    // ended. The comparison is repeated until it matches or times out.
    QTRY_COMPARE(QString::fromUtf8(readAll(marker)), program);
}

// Lets the enum be stored in a QVariant, which the test table needs. It has to stand at global
// scope and before the first use in addColumn.
Q_DECLARE_METATYPE(LoginItem::Status)

void TestXdgAutostart::status_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<LoginItem::Status>("status");

    using S = LoginItem::Status;
    // Ends with a line break, so each row can append a whole line to the [Desktop Entry] group.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Halvory\nExec=/usr/bin/halvory\n";
    QTest::newRow("an entry of our own is enabled") << XdgAutostart::entryText("/usr/bin/halvory") << S::enabled;
    QTest::newRow("Hidden=true switches the entry off") << head + "Hidden=true\n" << S::disabled;
    QTest::newRow("Hidden=false leaves it on") << head + "Hidden=false\n" << S::enabled;
    QTest::newRow("GNOME's switch set to false switches it off") << head + "X-GNOME-Autostart-enabled=false\n"
                                                                 << S::disabled;
    QTest::newRow("blanks around the equals sign count as the same key") << head + "Hidden = true\n" << S::disabled;
    QTest::newRow("Hidden in another group does not count")
        << head + "\n[Desktop Action x]\nName=X\nExec=x\nHidden=true\n"
        << S::enabled;
    QTest::newRow("a commented Hidden does not count") << head + "#Hidden=true\n" << S::enabled;
    QTest::newRow("an empty file is not enabled: nothing would start") << QByteArray() << S::notRegistered;
    QTest::newRow("an entry cut short before Exec is not enabled")
        << QByteArray("[Desktop Entry]\nType=Appl") << S::notRegistered;
    QTest::newRow("an Exec outside [Desktop Entry] does not count")
        << QByteArray("[Desktop Action x]\nExec=/usr/bin/halvory\n") << S::notRegistered;
}

void TestXdgAutostart::status() {
    QFETCH(QByteArray, entry);
    QFETCH(LoginItem::Status, status);
    QTemporaryDir config;
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config.path());
    // Status is asked once with no file present and again after the write on the same object, so
    // an answer kept from the first call would fail the rows that expect enabled or disabled.
    QCOMPARE(autostart.status(), LoginItem::Status::notRegistered);
    writeFile(autostart.entryPath(), entry);
    QCOMPARE(autostart.status(), status);
}

// Root reads any file, so the entry is made unreadable by being a folder.
void TestXdgAutostart::anUnreadableEntryIsNotEnabled() {
    QTemporaryDir config;
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config.path());
    QVERIFY(QDir().mkpath(autostart.entryPath()));
    QCOMPARE(autostart.status(), LoginItem::Status::notRegistered);
}

void TestXdgAutostart::registerThenUnregister() {
    QTemporaryDir config;
    XdgAutostart autostart(QStringLiteral("/opt/my apps/halvory"), config.path());
    QCOMPARE(autostart.entryPath(), config.path() + QStringLiteral("/autostart/halvory.desktop"));

    QString error;
    QVERIFY(autostart.registerItem(&error));
    QCOMPARE(autostart.status(), LoginItem::Status::enabled);
    const QByteArray text = readAll(autostart.entryPath());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nName=Halvory\n"));
    QVERIFY(text.contains("\nExec=\"/opt/my apps/halvory\"\n"));
    // Atomic write: nothing but the entry is left in the folder.
    QCOMPARE(QDir(config.path() + QStringLiteral("/autostart"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("halvory.desktop")});

    QVERIFY(autostart.unregisterItem(&error));
    // The file itself has to go. An entry left behind with Hidden=true would read as disabled, not
    // as notRegistered.
    QVERIFY(!QFile::exists(autostart.entryPath()));
    QCOMPARE(autostart.status(), LoginItem::Status::notRegistered);
}

void TestXdgAutostart::registerReplacesAHiddenEntry() {
    QTemporaryDir config;
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config.path());
    writeFile(autostart.entryPath(), "[Desktop Entry]\nType=Application\nName=Old\nExec=/old\nHidden=true\n");
    QCOMPARE(autostart.status(), LoginItem::Status::disabled);
    QVERIFY(autostart.registerItem(nullptr));
    QCOMPARE(autostart.status(), LoginItem::Status::enabled);
    // Comparing the whole text shows that nothing of the old entry survives, neither its Hidden
    // key nor its Name or Exec.
    QCOMPARE(readAll(autostart.entryPath()), XdgAutostart::entryText(QStringLiteral("/usr/bin/halvory")));
}

void TestXdgAutostart::unregisterWithoutEntrySucceeds() {
    QTemporaryDir config;
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config.path());
    QString error;
    // Not even the autostart folder exists here. Having nothing to remove counts as success and
    // leaves the error text empty.
    QVERIFY(autostart.unregisterItem(&error));
    QVERIFY(error.isEmpty());
}

// Permission bits do not stop root, so a file stands where the folder belongs.
void TestXdgAutostart::registerFailsWhenTheFolderCannotBeMade() {
    QTemporaryDir config;
    writeFile(config.path() + QStringLiteral("/autostart"), "in the way");
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config.path());
    QString error;
    QVERIFY(!autostart.registerItem(&error));
    QVERIFY2(error.contains(autostart.entryPath()), qPrintable(error));
    QCOMPARE(autostart.status(), LoginItem::Status::notRegistered);
    // The failed attempt must not delete or overwrite the file that blocks the folder.
    QCOMPARE(readAll(config.path() + QStringLiteral("/autostart")), QByteArray("in the way"));
}

void TestXdgAutostart::unregisterFailsWithAReason() {
    QTemporaryDir config;
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"), config.path());
    // A folder with content under the entry's name cannot be unlinked.
    writeFile(autostart.entryPath() + QStringLiteral("/keep"), "x");
    QString error;
    QVERIFY(!autostart.unregisterItem(&error));
    QVERIFY2(error.contains(autostart.entryPath()), qPrintable(error));
    // Removal must not descend into a folder found under the entry's name, so its content has to
    // survive.
    QVERIFY(QFile::exists(autostart.entryPath() + QStringLiteral("/keep")));
}

void TestXdgAutostart::followsXdgConfigHome() {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    XdgAutostart autostart(QStringLiteral("/usr/bin/halvory"));
    const QString path = autostart.entryPath();
    // Registering has to happen while the variable still points to the temporary folder. The
    // results are kept in locals and checked only after the variable is set back, because a
    // failing check returns at once and would skip that step.
    const bool registered = autostart.registerItem(nullptr);
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(path, config.path() + QStringLiteral("/autostart/halvory.desktop"));
    QVERIFY(registered);
    QVERIFY(QFile::exists(path));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXdgAutostart)
#include "tst_xdgautostart.moc"
