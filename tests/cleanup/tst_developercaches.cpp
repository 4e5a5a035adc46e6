// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandIns.h"

#include "AppleEnvironment.h"
#include "Catalogue.h"
#include "DeveloperCaches.h"
#include "FileSystem.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Titles are compared exactly with those the built tasks carry, so a changed wording in the
// catalogue has to be changed here as well.
const QString cachesTitle = QStringLiteral("App-Caches");
const QString logsTitle = QStringLiteral("Protokolldateien");
const QString developerTitle = QStringLiteral("Entwickler-Caches");
const QString trashTitle = QStringLiteral("Papierkorb leeren");

// The package tools' cache folders in their places in the home, in catalogue order.
const QStringList defaultFolders{".npm/_cacache", ".cargo/registry/cache", ".cargo/registry/src",
                                 ".cargo/git/checkouts", ".gradle/caches"};

// Keeps the tasks' order, so comparing the result with a list checks at once which tasks are
// there, which are absent and how they are sorted.
QStringList titlesOf(const std::vector<CleanupTask>& tasks) {
    QStringList titles;
    for (const auto& task : tasks)
        titles.append(task.title);
    return titles;
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged.
// That is why the tests keep catalogue() in a local `tasks` before asking. Null when no title
// matches, which callers check before use.
const CleanupTask* taskTitled(const std::vector<CleanupTask>& tasks, const QString& title) {
    for (const auto& task : tasks) {
        if (task.title == title)
            return &task;
    }
    return nullptr;
}

// Every path below `folder` with a digest of each file's bytes or the target of each link, so
// that a comparison notices a file emptied, replaced or re-pointed, not only one that is gone.
QStringList snapshotOf(const QString& folder) {
    QStringList entries;
    for (const QString& relative : treeOf(folder)) {
        const QFileInfo info(folder + QLatin1Char('/') + relative);
        // Links come first because QFileInfo::isFile() follows them: a link to a document would
        // otherwise be recorded by the document's bytes, and re-pointing it to an equal file would
        // go unnoticed. A link whose target is gone is also recorded here.
        if (info.isSymLink()) {
            entries << relative + QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(info.filePath());
            // One file that cannot be opened replaces the whole list with a single entry naming
            // it, so a comparison with a full snapshot fails and shows which file it was.
            if (!file.open(QIODevice::ReadOnly))
                return {QStringLiteral("unreadable ") + relative};
            entries << relative + QLatin1Char(' ') +
                           QString::fromLatin1(
                               QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        } else {
            // The closing slash marks a folder. withoutContentsOf() relies on it to tell a cache
            // folder's own entry from the entries below it.
            entries << relative + QLatin1Char('/');
        }
    }
    return entries;
}

// `entries` without those below any of `folders` (relative to the same top).
QStringList withoutContentsOf(QStringList entries, const QStringList& folders) {
    entries.removeIf([&](const QString& entry) {
        for (const QString& folder : folders) {
            // The slash in the prefix keeps siblings with a longer name, and the second test keeps
            // the folder itself. For `home/.npm/_cacache`, the entry `home/.npm/_cacache/` stays,
            // `home/.npm/_cacache/a/` goes, and `home/.npm/_cacache2/` would stay. So the filtered
            // list describes a folder that was emptied, not removed.
            if (entry.startsWith(folder + QLatin1Char('/')) && entry != folder + QLatin1Char('/'))
                return true;
        }
        return false;
    });
    return entries;
}

} // namespace

// The "Entwickler-Caches" task on real trees in a temporary home folder: which folders it takes,
// where the tools' variables move them, what it refuses, what it measures and what it empties.
class DeveloperCachesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Tests change this after freshHome() and before they build tasks or ask for the folders,
    // since both take it as an argument.
    CleanupEnvironment env;
    AppleEnvironment apple;

    QString top() const { return dir.path(); }
    QString inHome(const QString& relative) const { return env.path(relative); }

    // An empty home folder inside the temporary folder, and no tool variable set.
    void freshHome() {
        // Removes the temporary folder itself together with what the previous row left, links
        // included; the mkpath() below brings it back along with the home.
        QDir(top()).removeRecursively();
        QVERIFY(QDir().mkpath(top() + QStringLiteral("/home")));
        // Starts from the program's environment, which carries the variables set in
        // initTestCase(). The home and the three tool variables must therefore be overwritten
        // below, or a test would work with paths outside the temporary folder.
        env = CleanupEnvironment::standard();
        env.home = top() + QStringLiteral("/home");
        // The helper programs are pointed at places below the temporary folder where these tests
        // put nothing, so building the catalogue cannot start the machine's own tools.
        apple.xcrun = top() + QStringLiteral("/tools/xcrun");
        apple.brctl = top() + QStringLiteral("/tools/brctl");
        env.gio = top() + QStringLiteral("/tools/gio");
        env.npmCache.clear();
        env.cargoHome.clear();
        env.gradleUserHome.clear();
    }

    // A cache folder with something at several depths, a hidden entry included.
    void fillCache(const QString& folder, int kilobytes) {
        // The blob gives the folder a known minimum size: 4 kilobytes make 4 * 1024 = 4096 bytes.
        // The hidden file and the nested empty folders add cases that a walk over plain visible
        // files would leave behind.
        QVERIFY(writeFile(folder + QStringLiteral("/a/b/blob"), QByteArray(kilobytes * 1024, 'x')));
        QVERIFY(writeFile(folder + QStringLiteral("/.hidden"), "h"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/empty/deeper")));
    }

    // What the tools keep beside their caches, and another tool's repository that must stay.
    void toolNeighbours() {
        QVERIFY(writeFile(inHome(QStringLiteral(".npm/_logs/2024-debug-0.log")), "log"));
        // Names another cache folder on purpose. The measuring and emptying tests still expect
        // `.npm/_cacache` to be used, so this file must have no say in where the cache is looked
        // for.
        QVERIFY(writeFile(inHome(QStringLiteral(".npmrc")), "cache=/elsewhere\n"));
        QVERIFY(writeFile(inHome(QStringLiteral(".cargo/bin/cargo")), QByteArray(8192, 'c')));
        QVERIFY(writeFile(inHome(QStringLiteral(".cargo/config.toml")), "[net]\n"));
        // The index shares `.cargo/registry` with the `cache` and `src` folders that are emptied.
        // Clearing one level too high would take it along, and the snapshot would show that.
        // `.cargo/git/db` beside `checkouts` and `.gradle/wrapper` beside `caches` do the same for
        // their parents.
        QVERIFY(writeFile(
            inHome(QStringLiteral(".cargo/registry/index/index.crates.io-6f17d22bba15001f/.cache/se/rd/serde")),
            "index"));
        QVERIFY(writeFile(inHome(QStringLiteral(".cargo/git/db/tool-1a2b3c/HEAD")), "ref: refs/heads/main\n"));
        QVERIFY(writeFile(inHome(QStringLiteral(".gradle/wrapper/dists/gradle-8.5-bin/gradle-8.5.zip")), "zip"));
        QVERIFY(writeFile(inHome(QStringLiteral(".gradle/gradle.properties")), "org.gradle.daemon=true\n"));
        QVERIFY(writeFile(inHome(QStringLiteral(".m2/repository/org/example/lib/1.0-SNAPSHOT/lib-1.0-SNAPSHOT.jar")),
                          QByteArray(20000, 'j')));
    }

    // Builds a fresh list from the current `env` and `apple` on each call. A test about a task
    // that outlives changes on disk has to hold on to one list instead of calling this again.
    std::vector<CleanupTask> catalogue() const { return makeCleanupTasks(env, apple); }

private slots:
    // Qt Test runs this once, ahead of the other test functions and thus ahead of the first
    // CleanupEnvironment::standard() in freshHome(). Variables set later might come too late to be
    // seen.
    void initTestCase() {
        // The program's environment, before anything reads it: npm's lower-case spelling wins
        // over its upper-case one, as in npm itself.
        qputenv("npm_config_cache", "/srv/npm cache");
        // The loser of the pair: theVariablesComeFromTheProgramsEnvironment() expects the
        // lower-case value, space included.
        qputenv("NPM_CONFIG_CACHE", "/srv/upper case");
        qputenv("CARGO_HOME", "/srv/cargo");
        // Relative on purpose. The environment is expected to hand the value on as it stands;
        // whether a path is usable is decided when the cache folders are worked out.
        qputenv("GRADLE_USER_HOME", "gradle-relative");
    }

    // Runs before each test function and each data row, and stops them if the temporary folder
    // could not be made.
    void init() { QVERIFY(dir.isValid()); }

    // Each row leaves exactly one cache folder in an otherwise bare home, so the task's presence
    // can be due to that folder alone. The rows made from `defaultFolders` leave the variable
    // empty and test the places used without one.
    void presentWithAnyOneOfItsFolders_data() {
        QTest::addColumn<QString>("folder");   // made below the temporary folder
        QTest::addColumn<QString>("variable"); // which variable moves its tool, if any
        QTest::addColumn<QString>("value");
        for (const QString& folder : defaultFolders)
            QTest::addRow("only %s", qPrintable(folder)) << QStringLiteral("home/") + folder << QString() << QString();
        QTest::newRow("only npm's cache, moved by npm_config_cache")
            << QStringLiteral("home/tools/npm-cache/_cacache") << QStringLiteral("npm_config_cache")
            << QStringLiteral("home/tools/npm-cache");
        QTest::newRow("only Cargo's checkouts, moved by CARGO_HOME")
            << QStringLiteral("home/tools/cargo/git/checkouts") << QStringLiteral("CARGO_HOME")
            << QStringLiteral("home/tools/cargo");
        QTest::newRow("only Gradle's caches, moved by GRADLE_USER_HOME, with a trailing slash")
            << QStringLiteral("home/tools/gradle/caches") << QStringLiteral("GRADLE_USER_HOME")
            << QStringLiteral("home/tools/gradle/");
        // The text in the `variable` column is no variable here but a mark that the test function
        // looks for to set up the link.
        QTest::newRow("only Cargo's sources, its folder in the home a link to another disk's")
            << QStringLiteral("home/.cargo/registry/src") << QStringLiteral("link ~/.cargo")
            << QStringLiteral("home/tools/cargo");
    }

    void presentWithAnyOneOfItsFolders() {
        QFETCH(QString, folder);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        freshHome();
        const QString absolute = top() + QLatin1Char('/') + value;
        if (variable == QLatin1String("npm_config_cache"))
            env.npmCache = absolute;
        else if (variable == QLatin1String("CARGO_HOME"))
            env.cargoHome = absolute;
        else if (variable == QLatin1String("GRADLE_USER_HOME"))
            env.gradleUserHome = absolute;
        // The path as the row spells it. In the link row it runs through `~/.cargo`, so the files
        // written below land in `home/tools/cargo/registry/src`.
        QString made = top() + QLatin1Char('/') + folder;
        // The link must be in place before fillCache() writes; otherwise a real `.cargo` folder
        // would be made and the link could not be created. Its target gets `registry/src` first,
        // so that the path through the link already exists.
        if (variable == QLatin1String("link ~/.cargo")) {
            QVERIFY(QDir().mkpath(absolute + QStringLiteral("/registry/src")));
            QVERIFY(QFile::link(absolute, inHome(QStringLiteral(".cargo"))));
        }
        fillCache(made, 4);

        const auto tasks = catalogue();
        // The caches, logs and trash tasks are listed even though this home has no folders for
        // them, which puts the developer task at index 2. A mismatch ends the test here, before
        // that index is used.
        QCOMPARE(titlesOf(tasks), (QStringList{cachesTitle, logsTitle, developerTitle, trashTitle}));
        const CleanupTask& task = tasks[2];
        QCOMPARE(task.detail,
                 QStringLiteral(
                     "Heruntergeladene Pakete von npm, Cargo und Gradle. Werden beim nächsten Build neu geladen."));
        QVERIFY(!task.defaultOn);
        QVERIFY(!task.permanent);
        QVERIFY(task.reportNote.isEmpty());
        QCOMPARE(developerCacheFolders(env).size(), 1);
        // Canonical paths are compared because a folder behind a link has two correct spellings;
        // the test accepts either as long as both lead to the same place.
        QCOMPARE(QFileInfo(developerCacheFolders(env).first()).canonicalFilePath(),
                 QFileInfo(made).canonicalFilePath());
        QCOMPARE(task.measure({}), folderSize(made));
        // The comparison above would also hold if both sides were absent or 0. The 4 kilobyte blob
        // demands at least 4096, and value_or(0) turns an absent figure into a failure.
        QVERIFY(task.measure({}).value_or(0) >= 4096);
    }

    // Rows describe homes that contain something near or at the cache places, yet no folder the
    // task may take. Neighbouring folders, plain files, dead links and links to the home or higher
    // must each leave the task out.
    void absentWithoutAnyOfItsFolders_data() {
        QTest::addColumn<QStringList>("folders"); // below the home folder
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links"); // "name=target", the name below the home folder
        QTest::newRow("an empty home") << QStringList() << QStringList() << QStringList();
        QTest::newRow("the tools' folders without their caches")
            << QStringList{".npm/_logs", ".cargo/bin", ".cargo/registry/index", ".cargo/git/db", ".gradle/wrapper"}
            << QStringList() << QStringList();
        QTest::newRow("a Maven repository")
            << QStringList{".m2/repository/org/example"} << QStringList() << QStringList();
        QTest::newRow("plain files where the caches would be")
            << QStringList() << QStringList{".npm/_cacache", ".cargo/registry/cache", ".gradle/caches"}
            << QStringList();
        // A relative target counts from the folder holding the link: `../gone` in `.npm` means
        // `home/gone`, which does not exist.
        QTest::newRow("links to nowhere where the caches would be")
            << QStringList{".npm", ".gradle"} << QStringList()
            << QStringList{".npm/_cacache=../gone", ".gradle/caches=/nonexistent/caches"};
        // Counted from the link's own folder, `..` in `.npm` and `../..` in `.cargo/registry` are
        // both the home. `../../..` in `.gradle` climbs past the home and the temporary folder to
        // the folder above that, and `/` is the root. Taking one of these as a cache would empty
        // far more than a cache.
        QTest::newRow("caches that are links to the home or above it")
            << QStringList{".npm", ".cargo/registry", ".gradle"} << QStringList()
            << QStringList{".npm/_cacache=..", ".cargo/registry/cache=../..", ".cargo/registry/src=/",
                           ".gradle/caches=../../.."};
    }

    void absentWithoutAnyOfItsFolders() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        freshHome();
        // Folders go first because QFile::link() does not create the parent folder a link is to
        // stand in.
        for (const QString& folder : folders)
            QVERIFY(QDir().mkpath(inHome(folder)));
        for (const QString& file : files)
            QVERIFY(writeFile(inHome(file), "not a folder"));
        // Splits at the first `=`: part 0 is the link's name below the home, and the rest is the
        // target, passed on unresolved so that relative targets stay relative.
        for (const QString& link : links)
            QVERIFY(QFile::link(link.section(QLatin1Char('='), 1), inHome(link.section(QLatin1Char('='), 0, 0))));
        QVERIFY(writeFile(inHome(QStringLiteral("Documents/keep.txt")), "keep"));
        // Taken before the catalogue is built, so that the last comparison shows that looking for
        // folders changes nothing on disk.
        const QStringList before = snapshotOf(top());

        QCOMPARE(developerCacheFolders(env), QStringList());
        QCOMPARE(titlesOf(catalogue()), (QStringList{cachesTitle, logsTitle, trashTitle}));
        QCOMPARE(snapshotOf(top()), before);
    }

    // Makes the folder behind each optional task, so the full list appears and its order can be
    // checked. Adding a task to the catalogue means extending both the folders and the expected
    // titles here.
    void standsAfterTheLogsAndBeforeTheTrashAmongAllTasks() {
        freshHome();
        for (const char* folder :
             {cleanupLocations.caches, cleanupLocations.logs, appleLocations.buildData, appleLocations.simulatorDevices,
              appleLocations.deviceSupport, appleLocations.iCloudDrive, cleanupLocations.trash})
            QVERIFY(QDir().mkpath(inHome(QString::fromUtf8(folder))));
        for (const QString& folder : defaultFolders)
            QVERIFY(QDir().mkpath(inHome(folder)));
        const auto tasks = catalogue();
        QCOMPARE(titlesOf(tasks),
                 (QStringList{cachesTitle, logsTitle, developerTitle, QStringLiteral("Xcode-Build-Daten"),
                              QStringLiteral("Nicht mehr nutzbare Simulatoren"), QStringLiteral("iOS-Geräte-Support"),
                              QStringLiteral("iCloud-Drive-Dateien auslagern"), trashTitle}));
        QCOMPARE(developerCacheFolders(env).size(), defaultFolders.size());
    }

    // Works with one task throughout while folders disappear beneath it, which shows that the
    // figure is taken from the disk at each call and not fixed when the task was built.
    void measureIsTheSumOverTheFoldersThatCanBeListed() {
        freshHome();
        toolNeighbours();
        std::int64_t expected = 0;
        int kilobytes = 8;
        for (const QString& folder : defaultFolders) {
            // Doubled before use, so the blobs are 16, 32, 64, 128 and 256 kilobytes. With sizes
            // this far apart, a folder left out or counted twice shifts the sum by an amount that
            // points to it.
            fillCache(inHome(folder), kilobytes *= 2);
            expected += *folderSize(inHome(folder));
        }
        const auto tasks = catalogue();
        const CleanupTask* task = taskTitled(tasks, developerTitle);
        QVERIFY(task);
        QCOMPARE(task->measure({}), std::optional<std::int64_t>(expected));
        // Guards against folderSize() and the task being wrong in the same way: the blobs alone
        // make 496 * 1024 = 507904 bytes.
        QVERIFY(expected >= (16 + 32 + 64 + 128 + 256) * 1024); // the blobs themselves are counted

        // Folders gone since the catalogue was built count nothing; the rest still add up.
        QVERIFY(QDir(inHome(defaultFolders[0])).removeRecursively());
        // With the first and fourth folders gone, the blobs of 32, 64 and 256 kilobytes remain.
        QVERIFY(QDir(inHome(defaultFolders[3])).removeRecursively());
        expected = 0;
        for (const QString& folder : {defaultFolders[1], defaultFolders[2], defaultFolders[4]})
            expected += *folderSize(inHome(folder));
        QCOMPARE(task->measure({}), std::optional<std::int64_t>(expected));

        // Absent only when none of them can be listed; an empty one is 0.
        for (const QString& folder : {defaultFolders[1], defaultFolders[2]})
            QVERIFY(QDir(inHome(folder)).removeRecursively());
        // Removed with its contents and made again empty. It is then the one folder left, so the
        // task must give 0; once it is removed as well, there is no figure at all.
        QVERIFY(QDir(inHome(defaultFolders[4])).removeRecursively());
        QVERIFY(QDir().mkpath(inHome(defaultFolders[4])));
        QCOMPARE(task->measure({}), std::optional<std::int64_t>(0));
        QVERIFY(QDir(inHome(defaultFolders[4])).removeRecursively());
        QCOMPARE(task->measure({}), std::optional<std::int64_t>());
    }

    // Two tools' settings lead to the same directory under different names. Without recognising
    // that, the 64 kilobyte blob would count as 128.
    void aFolderReachedTwiceIsCountedOnce() {
        freshHome();
        fillCache(inHome(QStringLiteral(".gradle/caches")), 64);
        // npm's cache moved into a folder whose `_cacache` is a link to Gradle's caches.
        QVERIFY(QDir().mkpath(inHome(QStringLiteral("npm"))));
        QVERIFY(QFile::link(inHome(QStringLiteral(".gradle/caches")), inHome(QStringLiteral("npm/_cacache"))));
        env.npmCache = inHome(QStringLiteral("npm"));
        QCOMPARE(developerCacheFolders(env).size(), 1);
        const auto task = developerCachesTask(env);
        QVERIFY(task);
        QCOMPARE(task->measure({}), folderSize(inHome(QStringLiteral(".gradle/caches"))));
    }

    // Sets caches, their neighbours and outside documents side by side, runs the task once, and
    // compares the whole temporary folder with what it held before, less the contents of the five
    // expected folders.
    void runEmptiesExactlyTheCacheFolders() {
        freshHome();
        toolNeighbours();
        // npm and Cargo in their places; Gradle moved by its variable (to a folder that still lies
        // in the home, as root's caches must), so its old folder is not its cache any more.
        const QString gradleHome = inHome(QStringLiteral("build-disk/gradle"));
        // The doubled trailing slash must still lead to `build-disk/gradle/caches`.
        env.gradleUserHome = gradleHome + QStringLiteral("//");
        // Relative to the temporary folder, because withoutContentsOf() matches these against
        // snapshot entries, which are relative to it too.
        const QStringList emptied{QStringLiteral("home/.npm/_cacache"), QStringLiteral("home/.cargo/registry/cache"),
                                  QStringLiteral("home/.cargo/registry/src"),
                                  QStringLiteral("home/.cargo/git/checkouts"),
                                  QStringLiteral("home/build-disk/gradle/caches")};
        for (const QString& folder : emptied)
            fillCache(top() + QLatin1Char('/') + folder, 16);
        // Filled but missing from `emptied`, so the final comparison fails if the unmoved Gradle
        // folder is touched.
        fillCache(inHome(QStringLiteral(".gradle/caches")), 16);
        QVERIFY(writeFile(gradleHome + QStringLiteral("/wrapper/dists/gradle-8.5-bin/gradle-8.5.zip"), "zip"));

        // Links inside the caches lead to documents outside: a folder, a file, and a link that
        // climbs out with "..".
        const QString documents = top() + QStringLiteral("/documents");
        QVERIFY(writeFile(documents + QStringLiteral("/thesis.txt"), "keep me"));
        QVERIFY(writeFile(documents + QStringLiteral("/photos/beach.jpg"), QByteArray(30000, 'p')));
        const QString src = inHome(QStringLiteral(".cargo/registry/src/index.crates.io-6f17d22bba15001f"));
        // QFile::link() needs the folders to exist, so the crate's tree is made before the links
        // are put into it.
        QVERIFY(QDir().mkpath(src + QStringLiteral("/serde-1.0.200/src")));
        QVERIFY(QFile::link(documents, src + QStringLiteral("/serde-1.0.200/documents-link")));
        QVERIFY(
            QFile::link(documents + QStringLiteral("/thesis.txt"), src + QStringLiteral("/serde-1.0.200/src/lib.rs")));
        // Counted from `.npm/_cacache/a/b`, five steps up pass `a`, `_cacache`, `.npm` and the
        // home and reach the temporary folder, where `documents` lies. The folder `a/b` is there
        // because fillCache() put its blob in it.
        QVERIFY(QFile::link(QStringLiteral("../../../../../documents"),
                            inHome(QStringLiteral(".npm/_cacache/a/b/up-and-out"))));

        // Must come after the last file and link are made and before the run; anything created
        // later would show up as a difference.
        const QStringList before = snapshotOf(top());
        const auto tasks = catalogue();
        const CleanupTask* task = taskTitled(tasks, developerTitle);
        QVERIFY(task);
        task->run({});

        for (const QString& folder : emptied) {
            // The folder itself has to survive as a real folder, with nothing left in it.
            QVERIFY2(QFileInfo(top() + QLatin1Char('/') + folder).isDir(), qPrintable(folder));
            QCOMPARE(treeOf(top() + QLatin1Char('/') + folder), QStringList());
        }
        // The documents lie below the same top, so this also shows that the links were removed as
        // links and that what they lead to kept its bytes.
        QCOMPARE(snapshotOf(top()), withoutContentsOf(before, emptied));
        QCOMPARE(task->measure({}), std::optional<std::int64_t>(0));
    }

    // Each row sets npm_config_cache and CARGO_HOME to `value` (with {home}, {parent} and {top}
    // filled in); Gradle is moved to a good folder of its own, so that the task is there to run.
    void refusedAndIgnoredVariables_data() {
        // Placeholders stand in for real paths because this function runs before freshHome() has
        // set the home for the row.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused"); // else ignored: the tools' folders in the home are used
        QTest::newRow("the root is refused") << QStringLiteral("/") << true;
        QTest::newRow("the root spelled with two slashes is refused") << QStringLiteral("//") << true;
        QTest::newRow("the home is refused") << QStringLiteral("{home}") << true;
        QTest::newRow("the home with trailing slashes is refused") << QStringLiteral("{home}///") << true;
        QTest::newRow("the home spelled with '.' and '//' is refused") << QStringLiteral("{top}//./home/.") << true;
        QTest::newRow("the home reached through '..' is refused") << QStringLiteral("{home}/work/..") << true;
        QTest::newRow("the folder holding the home is refused") << QStringLiteral("{parent}") << true;
        QTest::newRow("the folder holding the home through '..' is refused") << QStringLiteral("{home}/..") << true;
        QTest::newRow("a link to the home is refused") << QStringLiteral("{top}/link-to-home") << true;
        QTest::newRow("a link to the home with a trailing slash is refused")
            << QStringLiteral("{top}/link-to-home/") << true;
        QTest::newRow("a link to the folder holding the home is refused")
            << QStringLiteral("{top}/link-to-top") << true;
        // `link-to-work` leads to `home/work`, so its parent is the home and not the folder where
        // the link stands.
        QTest::newRow("'..' after a link climbs from where the link leads, to the home: refused")
            << QStringLiteral("{top}/link-to-work/..") << true;
        QTest::newRow("a relative path is ignored") << QStringLiteral("home") << false;
        QTest::newRow("a relative path with '..' is ignored") << QStringLiteral("../..") << false;
        QTest::newRow("an empty value is ignored") << QString() << false;
        // Does not begin with a slash, so it is a relative path like the two above.
        QTest::newRow("a tilde the shell did not expand is ignored") << QStringLiteral("~") << false;
    }

    // Refused and ignored differ in what follows: a refused variable leaves its tool out
    // altogether, while an ignored one falls back to the tool's folder in the home. Gradle's
    // folder is expected in both cases.
    void refusedAndIgnoredVariables() {
        QFETCH(QString, value);
        QFETCH(bool, refused);
        freshHome();
        // The top folder holds the home here: {parent} is {top}.
        QVERIFY(QDir().mkpath(inHome(QStringLiteral("work"))));
        QVERIFY(QFile::link(env.home, top() + QStringLiteral("/link-to-home")));
        QVERIFY(QFile::link(top(), top() + QStringLiteral("/link-to-top")));
        QVERIFY(QFile::link(inHome(QStringLiteral("work")), top() + QStringLiteral("/link-to-work")));
        value.replace(QStringLiteral("{home}"), env.home)
            .replace(QStringLiteral("{parent}"), top())
            .replace(QStringLiteral("{top}"), top());
        env.npmCache = value;
        env.cargoHome = value;
        env.gradleUserHome = inHome(QStringLiteral("gradle"));
        fillCache(inHome(QStringLiteral("gradle/caches")), 4);

        // What the refused variables would have emptied, in the home and above it.
        const QStringList caches{QStringLiteral("_cacache"), QStringLiteral("registry/cache"),
                                 QStringLiteral("registry/src"), QStringLiteral("git/checkouts")};
        // Filled both in the home and above it, so that a wrongly accepted value finds real
        // folders to empty and the snapshot reveals it.
        for (const QString& cache : caches) {
            fillCache(env.home + QLatin1Char('/') + cache, 4);
            fillCache(top() + QLatin1Char('/') + cache, 4);
        }
        QVERIFY(writeFile(inHome(QStringLiteral("Documents/keep.txt")), "keep"));
        // And the tools' own folders in the home, used when a variable is merely ignored.
        for (const QString& folder : defaultFolders.mid(0, 4))
            fillCache(inHome(folder), 4);

        // The first four default folders belong to npm and Cargo, the two tools that get `value`.
        // They are expected just for ignored values, and ahead of Gradle's, since the list is
        // compared in order.
        QStringList expected;
        if (!refused) {
            for (const QString& folder : defaultFolders.mid(0, 4))
                expected << inHome(folder);
        }
        expected << inHome(QStringLiteral("gradle/caches"));
        QCOMPARE(developerCacheFolders(env), expected);

        const QStringList before = snapshotOf(top());
        const auto task = developerCachesTask(env);
        QVERIFY(task);
        task->run({});
        // The refused rows thus also demand that the filled default folders of npm and Cargo stay
        // untouched.
        QStringList emptied{QStringLiteral("home/gradle/caches")};
        if (!refused) {
            for (const QString& folder : defaultFolders.mid(0, 4))
                emptied << QStringLiteral("home/") + folder;
        }
        QCOMPARE(snapshotOf(top()), withoutContentsOf(before, emptied));
    }

    void aFolderSwappedForALinkAfterBuildingIsNotWalked_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("a link to the home") << QStringLiteral("{home}");
        QTest::newRow("a link to the folder holding the home") << QStringLiteral("{top}");
    }

    // The check made while building is not enough, because the folder can change before the task
    // is used. Here it passes as a real folder and then becomes a link to the home or higher;
    // measuring and running must both leave it out and still handle npm's.
    void aFolderSwappedForALinkAfterBuildingIsNotWalked() {
        QFETCH(QString, target);
        freshHome();
        target.replace(QStringLiteral("{home}"), env.home).replace(QStringLiteral("{top}"), top());
        fillCache(inHome(QStringLiteral(".npm/_cacache")), 4);
        fillCache(inHome(QStringLiteral(".gradle/caches")), 4);
        QVERIFY(writeFile(inHome(QStringLiteral("Documents/keep.txt")), "keep"));
        const auto task = developerCachesTask(env);
        QVERIFY(task);

        QVERIFY(QDir(inHome(QStringLiteral(".gradle/caches"))).removeRecursively());
        QVERIFY(QFile::link(target, inHome(QStringLiteral(".gradle/caches"))));
        QCOMPARE(task->measure({}), folderSize(inHome(QStringLiteral(".npm/_cacache"))));
        // Taken after the swap, so the link belongs to the expected state: it has to remain, still
        // pointing to the same target, along with the documents it leads to.
        const QStringList before = snapshotOf(top());
        task->run({});
        QCOMPARE(snapshotOf(top()), withoutContentsOf(before, {QStringLiteral("home/.npm/_cacache")}));
        QCOMPARE(treeOf(inHome(QStringLiteral(".npm/_cacache"))), QStringList());
    }

    // freshHome() changes a copy, so the shared standard environment still holds the values from
    // initTestCase(), whichever tests ran before.
    void theVariablesComeFromTheProgramsEnvironment() {
        const CleanupEnvironment& standard = CleanupEnvironment::standard();
        QCOMPARE(standard.npmCache, QStringLiteral("/srv/npm cache"));
        QCOMPARE(standard.cargoHome, QStringLiteral("/srv/cargo"));
        QCOMPARE(standard.gradleUserHome, QStringLiteral("gradle-relative"));
    }
};

// Runs the tests under a QCoreApplication, with no need for a display. The include after it is
// required because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(DeveloperCachesTest)
#include "tst_developercaches.moc"
