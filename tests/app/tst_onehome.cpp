// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupEnvironment.h"
#include "Home.h"
#include "Preferences.h"
#include "platform/XdgAutostart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <pwd.h>
#include <unistd.h>

namespace {

// In a child: the three places built on the home folder, one a line.
int printPlaces() {
    // The parent reads these lines by position, so their order is fixed: preferences file,
    // autostart entry, cache folder. The byte arrays behind the pointers are temporaries that live
    // until the whole call ends.
    std::printf("%s\n%s\n%s\n", Preferences::defaultPath().toUtf8().constData(),
                XdgAutostart(QStringLiteral("/usr/bin/halvory")).entryPath().toUtf8().constData(),
                CleanupEnvironment::standard().path(QStringLiteral(".cache")).toUtf8().constData());
    return 0;
}

} // namespace

// The preferences, the autostart entry and the cleanup tasks agree on one home folder, also when
// $HOME is missing or not absolute (a service started without it).
class TestOneHome : public QObject {
    Q_OBJECT
private slots:
    // A null QString leaves the variable unset, while "" sets it to an empty value; the two rows
    // that differ just in this check separate cases.
    void placesOfAChildWith_data() {
        QTest::addColumn<QString>("home"); // null: unset
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<bool>("fromPasswordDatabase");
        QTest::newRow("an absolute $HOME is the home") << "/tmp/someone" << QString() << false;
        QTest::newRow("without $HOME the password database tells") << QString() << QString() << true;
        QTest::newRow("a relative $HOME is not taken") << "relative/home" << QString() << true;
        QTest::newRow("an empty $HOME is not taken") << "" << QString() << true;
        QTest::newRow("XDG_CONFIG_HOME moves the two config files, not the cleanup")
            << QString() << "/tmp/elsewhere" << true;
        QTest::newRow("a relative XDG_CONFIG_HOME is not taken") << "/tmp/someone"
                                                                 << "cfg" << false;
    }
    void placesOfAChildWith() {
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(bool, fromPasswordDatabase);
        const passwd* entry = getpwuid(getuid());
        QVERIFY(entry && entry->pw_dir);
        const QString expectedHome = fromPasswordDatabase ? QString::fromLocal8Bit(entry->pw_dir) : home;
        // A null, empty or relative value fails the slash test. With home "/tmp/someone" and
        // configHome "cfg" the expected folder is "/tmp/someone/.config".
        const QString expectedConfig =
            configHome.startsWith(QLatin1Char('/')) ? configHome : expectedHome + QStringLiteral("/.config");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVORY_TEST_CHILD"), QStringLiteral("places"));
        // Both variables are cleared first, so that a null column means unset in the child
        // whatever the test runner's own environment holds.
        env.remove(QStringLiteral("HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        // Tested with isNull, not isEmpty: otherwise the row with an empty $HOME would run as the
        // row without one.
        if (!home.isNull())
            env.insert(QStringLiteral("HOME"), home);
        if (!configHome.isNull())
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        // Each row starts this same program afresh, so the paths are worked out from that row's
        // environment and not from anything this process has already read.
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Three printed lines split into four parts, the last one empty. The check keeps the
        // indexes below in range if the child printed less.
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[0], expectedConfig + QStringLiteral("/halvory/halvory.conf"));
        QCOMPARE(lines[1], expectedConfig + QStringLiteral("/autostart/halvory.desktop"));
        QCOMPARE(lines[2], expectedHome + QStringLiteral("/.cache"));
    }
};

// Written out instead of QTEST_MAIN because the program has two roles. The child returns before
// qExec, so the test framework's own output does not mix with the paths the parent parses.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("HALVORY_TEST_CHILD") == QLatin1String("places"))
        return printPlaces();
    TestOneHome test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onehome.moc"
