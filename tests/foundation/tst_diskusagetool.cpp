// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DiskUsageTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how a disk usage analyzer is looked up in a list of folders and how it is started
// detached. Small shell scripts in a temporary folder take the place of real programs, so what the
// machine has installed does not matter. The start is proved by a marker file that the script
// writes, because a detached process reports nothing back to the test.
class TestDiskUsageTool : public QObject {
    Q_OBJECT
private slots:
    void findsTheFirstInstalledTool_data();
    void findsTheFirstInstalledTool();
    void startsTheToolDetachedWithoutArguments();
    void aMissingProgramDoesNotStart();
};

namespace {

void makeProgram(const QString& path, const QByteArray& script) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    // Without the owner's execute bit the script could not be started.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

} // namespace

void TestDiskUsageTool::findsTheFirstInstalledTool_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("found");

    // The installed names run against the expected preference, so taking the first name given
    // would fail this row.
    QTest::newRow("GNOME's tool comes first") << QStringList{"k4dirstat", "filelight", "baobab"} << "baobab";
    QTest::newRow("KDE's tool comes next") << QStringList{"qdirstat", "filelight"} << "filelight";
    QTest::newRow("QDirStat before K4DirStat") << QStringList{"k4dirstat", "qdirstat"} << "qdirstat";
    QTest::newRow("K4DirStat alone is found") << QStringList{"k4dirstat"} << "k4dirstat";
    QTest::newRow("nothing installed finds nothing") << QStringList{} << "";
    QTest::newRow("other programs do not count") << QStringList{"du", "ncdu"} << "";
}

void TestDiskUsageTool::findsTheFirstInstalledTool() {
    QFETCH(QStringList, installed);
    QFETCH(QString, found);
    QTemporaryDir bin;
    for (const QString& name : installed)
        makeProgram(bin.filePath(name), "#!/bin/sh\n");
    const std::optional<QString> tool = findDiskUsageTool({bin.path()});
    // An empty name means no result at all; joined to the folder it would give the folder's own
    // path.
    if (found.isEmpty())
        QVERIFY(!tool);
    else
        QCOMPARE(tool, std::optional<QString>(bin.filePath(found)));
}

void TestDiskUsageTool::startsTheToolDetachedWithoutArguments() {
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    const QString tool = bin.filePath(QStringLiteral("filelight"));
    // The script writes its argument count and working folder to the marker, such as "0
    // /home/user".
    makeProgram(tool, "#!/bin/sh\necho noise\necho \"$# $PWD\" > '" + QFile::encodeName(marker) + "'\n");
    QVERIFY(startDiskUsageTool(tool));
    const auto contents = [&marker] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The script runs on its own time, so the marker is read again until it matches or the wait
    // runs out; until the file exists, contents() is empty.
    QTRY_COMPARE(contents(), "0 " + QFile::encodeName(QDir::homePath()) + '\n');
}

void TestDiskUsageTool::aMissingProgramDoesNotStart() {
    QTemporaryDir empty;
    QVERIFY(!startDiskUsageTool(empty.filePath(QStringLiteral("baobab"))));
}

QTEST_GUILESS_MAIN(TestDiskUsageTool)
#include "tst_diskusagetool.moc"
