// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AlertAnswerer.h"
#include "AppRig.h"
#include "PathOverride.h"

#include <QtTest>

// "Speicher verwalten …" starts the disk-usage tool found on PATH, and says which tools it looks
// for when none is there.
class TestManageStorage : public QObject {
    Q_OBJECT
private slots:
    void init() { clearPreferences(); }
    void withoutAToolAnAlertNamesTheTools();
    void anInstalledToolIsStartedWithoutAlert();
};

namespace {

// Finds the item by its visible title, so the exact text with its ellipsis counts; nullptr when no
// item carries it. The menu has to hold it without delegate.start(), which neither test calls.
QAction* manageItem(AppRig& rig) {
    for (QAction* action : rig.delegate.tray().menu()->actions()) {
        if (action->text() == QStringLiteral("Speicher verwalten …"))
            return action;
    }
    return nullptr;
}

} // namespace

void TestManageStorage::withoutAToolAnAlertNamesTheTools() {
    QTemporaryDir empty;
    // Set before the rig is built, so that a disk-usage tool installed on the machine running the
    // test is not found.
    PathOverride path(empty.path());
    AppRig rig;
    QAction* item = manageItem(rig);
    QVERIFY(item);
    AlertAnswerer answerer(QDialogButtonBox::AcceptRole);
    item->trigger();
    QVERIFY(answerer.answered);
    QCOMPARE(answerer.message, QStringLiteral("Kein Programm zur Speicheranalyse gefunden"));
    QCOMPARE(answerer.informative, QStringLiteral("„Speicher verwalten …“ öffnet eines dieser Programme: baobab, "
                                                  "filelight, qdirstat, k4dirstat. Installiere eines davon über die "
                                                  "Paketverwaltung deines Systems."));
    QCOMPARE(answerer.buttons, QStringList{QStringLiteral("OK")});
}

void TestManageStorage::anInstalledToolIsStartedWithoutAlert() {
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    const QString tool = bin.filePath(QStringLiteral("qdirstat"));
    {
        // The block closes the file before it is run: the bytes are flushed, and the system may
        // refuse to execute a file still open for writing.
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n");
    }
    QVERIFY(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    PathOverride path(bin.path());
    AppRig rig;
    AlertAnswerer answerer(QDialogButtonBox::AcceptRole);
    manageItem(rig)->trigger();
    const auto contents = [&marker] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The tool is a process of its own and may finish after trigger() returns, so the marker is
    // polled. A missing or still empty file gives an empty array and the wait goes on.
    QTRY_COMPARE(contents(), QByteArray("0\n"));
    QVERIFY(!answerer.answered);
}

QTEST_MAIN(TestManageStorage)
#include "tst_managestorage.moc"
