#include "SmallFileSystem.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(SmallFileSystem::Kind)

// Replacing a file whole or not at all, on a real file system that the test fills itself.
class TestWholeFile : public QObject {
    Q_OBJECT

    static QStringList entriesOf(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    static void writeFile(const QString& path, const QByteArray& text, mode_t mode = 0644) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }

private slots:
    void aTextThatDoesNotFitLeavesTheOldFileAsItWas_data() {
        QTest::addColumn<SmallFileSystem::Kind>("kind");
        QTest::addColumn<QByteArray>("old"); // null: no file yet
        QTest::addColumn<int>("newBlocks");
        for (const auto& [kind, name] :
             {std::pair{SmallFileSystem::Kind::tmpfs, "tmpfs"}, std::pair{SmallFileSystem::Kind::ext4, "ext4"}}) {
            const QByteArray fs = QByteArray(name) + ": ";
            QTest::newRow(fs + "a file of a few lines, two blocks of new text")
                << kind << QByteArray("[General]\nyellowGB=120\nredGB=60\n") << 2;
            QTest::newRow(fs + "a file of a few lines, much new text")
                << kind << QByteArray("[General]\nyellowGB=120\n") << 20;
            QTest::newRow(fs + "an empty file stays empty") << kind << QByteArray("") << 2;
            QTest::newRow(fs + "no file stays no file") << kind << QByteArray() << 2;
        }
    }
    void aTextThatDoesNotFitLeavesTheOldFileAsItWas() {
        QFETCH(SmallFileSystem::Kind, kind);
        QFETCH(QByteArray, old);
        QFETCH(int, newBlocks);
        SmallFileSystem disk(kind);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/halvory.conf");
        if (!old.isNull())
            writeFile(path, old);
        QVERIFY(disk.fillToSpareBlocks(1));
        const QStringList before = entriesOf(disk.path());

        const QByteArray text(newBlocks * disk.blockSize(), 'n');
        const int error = replaceFileWhole(path, text);
        QCOMPARE(error, ENOSPC);
        QCOMPARE(systemReason(error), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        if (old.isNull())
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(fileBytes(path), old);
        QCOMPARE(entriesOf(disk.path()), before); // the temporary is gone
        QCOMPARE(disk.freeBlocks(), 1);
    }

    // The old file's blocks come free only after the rename, so the new text gets the one spare.
    void aTextThatFitsTheSpareBlockReplacesTheFileWhole_data() {
        QTest::addColumn<SmallFileSystem::Kind>("kind");
        QTest::newRow("tmpfs") << SmallFileSystem::Kind::tmpfs;
        QTest::newRow("ext4") << SmallFileSystem::Kind::ext4;
    }
    void aTextThatFitsTheSpareBlockReplacesTheFileWhole() {
        QFETCH(SmallFileSystem::Kind, kind);
        SmallFileSystem disk(kind);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/halvory.conf");
        writeFile(path, "[General]\nyellowGB=120\n", 0600);
        QVERIFY(disk.fillToSpareBlocks(1));
        const QByteArray text = "[General]\nyellowGB=130\nredGB=65\n";
        QCOMPARE(replaceFileWhole(path, text), 0);
        QCOMPARE(fileBytes(path), text);
        QCOMPARE(modeOf(path), mode_t(0600));
        QStringList entries = entriesOf(disk.path());
        entries.removeAll(QStringLiteral("lost+found"));
        QCOMPARE(entries, (QStringList{QStringLiteral(".filler"), QStringLiteral("halvory.conf")}));
    }

    void aReadOnlyFileSystemRefusesAndKeepsTheFile() {
        SmallFileSystem disk;
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + disk.error()));
        const QString path = disk.path() + QStringLiteral("/halvory.conf");
        writeFile(path, "[General]\nredGB=60\n");
        QCOMPARE(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                 0);
        QCOMPARE(replaceFileWhole(path, "[General]\nredGB=61\n"), EROFS);
        QCOMPARE(fileBytes(path), QByteArray("[General]\nredGB=60\n"));
    }

    void aNewFileGetsTheUsualModeLessTheUmask() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("new.desktop"));
        const mode_t mask = ::umask(022);
        const int error = replaceFileWhole(path, "x");
        ::umask(mask);
        QCOMPARE(error, 0);
        QCOMPARE(modeOf(path), mode_t(0644));
    }

    // Dotfiles kept elsewhere and linked in stay linked.
    void aSymlinkIsFollowedAndKept() {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("dotfiles/halvory.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        writeFile(target, "old");
        const QString link = folder.filePath(QStringLiteral("halvory.conf"));
        QVERIFY(QFile::link(target, link));
        QCOMPARE(replaceFileWhole(link, "new"), 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileBytes(target), QByteArray("new"));
    }

    void aFolderInTheFilesPlaceIsRefused() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("halvory.conf"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QCOMPARE(replaceFileWhole(path, "x"), EISDIR);
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
        QByteArray text;
        QCOMPARE(readWholeFile(path, &text), EISDIR);
    }

    void foldersAreMadeWithTheXdgMode() {
        QTemporaryDir folder;
        const QString deep = folder.filePath(QStringLiteral("a/b/c"));
        QCOMPARE(makeFolders(deep), 0);
        QVERIFY(QFileInfo(deep).isDir());
        QCOMPARE(modeOf(folder.filePath(QStringLiteral("a"))), mode_t(0700));
        QCOMPARE(makeFolders(deep), 0);
        writeFile(folder.filePath(QStringLiteral("file")), "x");
        QCOMPARE(makeFolders(folder.filePath(QStringLiteral("file/below"))), ENOTDIR);
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
