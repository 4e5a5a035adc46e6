// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandIns.h"

#include "CloudDrive.h"
#include "FileSystem.h"
#include "Home.h"
#include "Simulators.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Tests two searches that look for things to clean up: the ids of unavailable simulators, parsed
// from a tool's JSON, and old uploaded files in a cloud-drive folder. Nothing real is queried: a
// script stands in for the tool, a table supplies item states, and a fixed clock sets the age
// limit. Tests that touch the disk first call freshHome, which rebuilds the shared fixture
// members, then add files and states, run the search and compare paths in order. Counters on the
// table and the clock also show how often the search asked.
Q_DECLARE_METATYPE(ItemState)

namespace {

// Fixed, so every age in the tests is exact: 30 days before it is 2 May 2024, 12:00 UTC.
const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
constexpr qint64 cutoffSeconds = 30 * 86400;

// Keeps the order of the candidates, so comparing the result with a list checks sorting and
// duplicates as well as membership.
QStringList pathsOf(const std::vector<ICloudCandidate>& candidates) {
    QStringList paths;
    for (const auto& c : candidates)
        paths.append(c.url.toLocalFile());
    return paths;
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, where there is one. freshHome and tool sit outside the slots section, so they run only
// when a test calls them.
class DiscoveryTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run; freshHome empties it rather than making a new one, so paths
    // stay the same between tests.
    QTemporaryDir dir;
    CleanupEnvironment env;
    AppleEnvironment apple;
    // Shared with apple.itemStates: a test adds states through this pointer after the environment
    // is set up, and reads back how many questions were asked.
    std::shared_ptr<TableItemStates> states;
    // Shared with env.clock, so a test can count the reads made during a search.
    std::shared_ptr<FixedClock> clock;
    // Derived from env.home, so it is valid only after freshHome has run.
    QString root;

    // An environment whose home is a fresh fixture folder holding an empty cloud-drive folder.
    void freshHome() {
        // Wipes everything earlier tests left, including scripts and output files, so call this
        // before creating any fixture.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        env = CleanupEnvironment::standard();
        env.home = dir.path() + QStringLiteral("/home");
        // New objects on each call keep states and counts from leaking between tests or data rows.
        states = std::make_shared<TableItemStates>();
        clock = std::make_shared<FixedClock>(now);
        apple = AppleEnvironment();
        // Must follow the reset of apple above, which would otherwise drop the table again.
        apple.itemStates = states;
        env.clock = clock;
        // The folder is computed from env.home, so the home has to be set first.
        root = iCloudRoot(env);
        QVERIFY(QDir().mkpath(root));
    }

    QString tool(const QByteArray& body, int status = 0) {
        const QString path = dir.path() + QStringLiteral("/tools/xcrun");
        writeTool(path, body, status);
        return path;
    }

private slots:
    void folders() {
        CleanupEnvironment e = CleanupEnvironment::standard();
        e.home = QStringLiteral("/home/ann");
        QCOMPARE(simulatorDevices(e), QStringLiteral("/home/ann/Library/Developer/CoreSimulator/Devices"));
        QCOMPARE(iCloudRoot(e), QStringLiteral("/home/ann/Library/Mobile Documents/com~apple~CloudDocs"));
        // Without an argument the real home applies, so the expected path is built from
        // homeFolder() and holds on whatever machine runs the test.
        QCOMPARE(simulatorDevices(), homeFolder() + QStringLiteral("/Library/Developer/CoreSimulator/Devices"));
        QCOMPARE(iCloudRoot(), homeFolder() + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs"));
    }

    // The rows separate two kinds of bad input. A device that is an object but lacks a text udid
    // costs only itself; a wrong type higher up, in a runtime or in a device entry, discards the
    // whole list, even the valid ids beside it.
    void udidsFromJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("udids");
        const QStringList none;
        QTest::newRow("empty text gives nothing") << QByteArray() << none;
        QTest::newRow("text that is not JSON gives nothing") << QByteArray("== Devices ==\n-- iOS 15.0 --") << none;
        // Device A is complete before the cut, yet it is not salvaged: the text has to parse as a
        // whole.
        QTest::newRow("truncated JSON gives nothing") << QByteArray(R"({"devices":{"r":[{"udid":"A"})") << none;
        QTest::newRow("a top-level array gives nothing") << QByteArray(R"([{"devices":{"r":[{"udid":"A"}]}}])") << none;
        QTest::newRow("a top-level text gives nothing") << QByteArray(R"("devices")") << none;
        QTest::newRow("an object without devices gives nothing") << QByteArray(R"({"runtimes":{}})") << none;
        QTest::newRow("devices that is an array gives nothing") << QByteArray(R"({"devices":[{"udid":"A"}]})") << none;
        QTest::newRow("devices that is a text gives nothing") << QByteArray(R"({"devices":"A"})") << none;
        QTest::newRow("devices that is null gives nothing") << QByteArray(R"({"devices":null})") << none;
        QTest::newRow("no unavailable devices gives nothing") << QByteArray(R"({"devices":{}})") << none;
        QTest::newRow("one runtime gives its devices in array order")
            << QByteArray(R"({"devices":{"r":[{"udid":"B"},{"udid":"A"},{"udid":"C"}]}})")
            << QStringList{"B", "A", "C"};
        QTest::newRow("a runtime with no devices adds nothing")
            << QByteArray(R"({"devices":{"a":[],"b":[{"udid":"B"}]}})") << QStringList{"B"};
        QTest::newRow("a device without udid is skipped, the others stay")
            << QByteArray(R"({"devices":{"r":[{"udid":"A"},{"name":"iPhone"},{"udid":"C"}]}})")
            << QStringList{"A", "C"};
        // Of five devices, those with a number, a null, an array and an object as udid drop out
        // without being converted to text; only E remains.
        QTest::newRow("a device whose udid is not a text is skipped")
            << QByteArray(R"({"devices":{"r":[{"udid":7},{"udid":null},{"udid":["X"]},{"udid":{}},{"udid":"E"}]}})")
            << QStringList{"E"};
        QTest::newRow("an empty udid text is still a text")
            << QByteArray(R"({"devices":{"r":[{"udid":""}]}})") << QStringList{""};
        QTest::newRow("repeated udids are kept")
            << QByteArray(R"({"devices":{"r":[{"udid":"A"},{"udid":"A"}]}})") << QStringList{"A", "A"};
        // Runtime a is valid by itself, so an empty result shows that its id is dropped along with
        // the bad runtime b.
        QTest::newRow("one runtime that is not an array empties the whole list")
            << QByteArray(R"({"devices":{"a":[{"udid":"A"}],"b":{"udid":"B"}}})") << none;
        QTest::newRow("one runtime that is null empties the whole list")
            << QByteArray(R"({"devices":{"a":[{"udid":"A"}],"b":null}})") << none;
        QTest::newRow("one device that is not an object empties the whole list")
            << QByteArray(R"({"devices":{"a":[{"udid":"A"}],"b":[{"udid":"B"},"C"]}})") << none;
        QTest::newRow("a nested array in place of a device empties the whole list")
            << QByteArray(R"({"devices":{"a":[[{"udid":"A"}]]}})") << none;
        QTest::newRow("everything else in the output is ignored")
            << QByteArray(R"({"version":2,"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-15-0":[
                   {"state":"Shutdown","isAvailable":false,"name":"iPhone 13",
                    "udid":"6F0A3D1E-2B4C-4E6A-9F1D-0C2B3A4D5E6F",
                    "availabilityError":"runtime profile not found"}]}})")
            << QStringList{"6F0A3D1E-2B4C-4E6A-9F1D-0C2B3A4D5E6F"};
        // The JSON holds the name as UTF-8 bytes while the expected text is a QString, so the row
        // fails if the bytes are decoded as anything else.
        QTest::newRow("udids keep characters outside ASCII")
            << QByteArray(R"({"devices":{"r":[{"udid":"gerät-ü"}]}})") << QStringList{QStringLiteral("gerät-ü")};
    }

    void udidsFromJson() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, udids);
        QCOMPARE(simulatorUdidsFromJson(json), udids);
    }

    // JSON gives object members no order, so either runtime may come first. Within a runtime the
    // array order must hold: Z1, A1, Z2, A2 would fail.
    void runtimesMayComeInAnyOrderButKeepTheirDevicesTogether() {
        const QStringList udids = simulatorUdidsFromJson(
            R"({"devices":{"z":[{"udid":"Z1"},{"udid":"Z2"}],"a":[{"udid":"A1"},{"udid":"A2"}]}})");
        const QStringList zFirst{"Z1", "Z2", "A1", "A2"};
        const QStringList aFirst{"A1", "A2", "Z1", "Z2"};
        QVERIFY2(udids == zFirst || udids == aFirst, qPrintable(udids.join(QLatin1Char(','))));
    }

    void unavailableSimulatorsAsksTheTool_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("udids");
        const QByteArray good = R"({"devices":{"r":[{"udid":"A"},{"udid":"B"}]}})";
        QTest::newRow("a good list is read") << good << 0 << QStringList{"A", "B"};
        // Same output as the row above with only the exit status changed, so the status alone
        // decides.
        QTest::newRow("a good list from a tool that fails is thrown away") << good << 1 << QStringList();
        QTest::newRow("a tool that prints nothing gives nothing") << QByteArray() << 0 << QStringList();
        QTest::newRow("output that is not JSON gives nothing")
            << QByteArray("xcrun: error: unable to find utility") << 0 << QStringList();
        QTest::newRow("output of the wrong shape gives nothing")
            << QByteArray(R"({"devices":[]})") << 0 << QStringList();
        QTest::newRow("one bad runtime gives nothing")
            << QByteArray(R"({"devices":{"a":[{"udid":"A"}],"b":[1]}})") << 0 << QStringList();
    }

    void unavailableSimulatorsAsksTheTool() {
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QStringList, udids);
        freshHome();
        QVERIFY(writeFile(dir.path() + QStringLiteral("/output.json"), output));
        // The script finds the file relative to itself: tools/xcrun, up one level, then
        // output.json. Printing a file avoids quoting JSON inside the shell body.
        apple.xcrun = tool("cat \"$(dirname \"$0\")/../output.json\"", status);

        QCOMPARE(unavailableSimulators(apple), udids);
        // Checked for every row, so the exact arguments and their order are pinned even where the
        // output is rejected.
        QCOMPARE(toolArguments(apple.xcrun), (QStringList{"simctl", "list", "devices", "unavailable", "-j"}));
    }

    // The folder has just been emptied, so the tool cannot exist; failing to start has to end in
    // an empty list.
    void aMissingToolGivesNothing() {
        freshHome();
        apple.xcrun = dir.path() + QStringLiteral("/no-such-tool");
        QCOMPARE(unavailableSimulators(apple), QStringList());
    }

    void hugeOutputIsReadWhole() {
        freshHome();
        // About 20 MB: far more than a pipe holds.
        const int devices = 200000;
        QByteArray json = R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-15-0":[)";
        const QByteArray padding(80, 'x');
        for (int i = 0; i < devices; ++i) {
            if (i)
                json += ',';
            // Each entry takes about 108 bytes with its comma, so 200000 of them make roughly 21.7
            // MB. A tool writing that much blocks on a full pipe unless its output is read while
            // it runs.
            json += "{\"name\":\"" + padding + "\",\"udid\":\"D" + QByteArray::number(i) + "\"}";
        }
        json += "]}}";
        QVERIFY(json.size() > 20000000);
        QVERIFY(writeFile(dir.path() + QStringLiteral("/output.json"), json));
        apple.xcrun = tool("cat \"$(dirname \"$0\")/../output.json\"");

        const QStringList udids = unavailableSimulators(apple);
        QCOMPARE(udids.size(), devices);
        QCOMPARE(udids.first(), QStringLiteral("D0"));
        // Together with the count, the last id shows that the tail of the output was not cut off.
        QCOMPARE(udids.last(), QStringLiteral("D199999"));
    }

    // The rules for one item directly in the cloud-drive folder.
    void candidateRules_data() {
        // A column of this type needs the metatype declaration at the top, since Qt Test stores
        // row values by metatype.
        QTest::addColumn<ItemState>("state");
        QTest::addColumn<bool>("candidate");
        QTest::addColumn<qint64>("size");

        // The base state passes every rule. Each later row copies it afresh and changes only what
        // its name says, so a change of result has one cause.
        const ItemState old = oldUploadedFile(now, 8192);
        const QDateTime cutoff = now.addSecs(-cutoffSeconds);
        ItemState s;

        QTest::newRow("an old, uploaded, current file is a candidate") << old << true << qint64(8192);

        // 29 days ago is 3 May, after the cutoff of 2 May. The later of the two dates decides, so
        // one recent date is enough to keep the file.
        s = old;
        s.accessDate = now.addDays(-29);
        s.modificationDate = now.addDays(-365);
        QTest::newRow("a file opened 29 days ago is kept even if modified a year ago") << s << false << qint64(0);

        s = old;
        s.accessDate = now.addDays(-365);
        s.modificationDate = now.addDays(-29);
        QTest::newRow("a file modified 29 days ago is kept even if opened a year ago") << s << false << qint64(0);

        // The boundary belongs to the kept side: only a last use strictly before the cutoff
        // qualifies. The modification date lies a day earlier so that the access date decides.
        s = old;
        s.accessDate = cutoff;
        s.modificationDate = cutoff.addDays(-1);
        QTest::newRow("a file last used exactly at the cutoff is kept") << s << false << qint64(0);

        // One second past the boundary, 2 May 11:59:59, with no modification date to interfere.
        s = old;
        s.accessDate = cutoff.addSecs(-1);
        s.modificationDate = std::nullopt;
        QTest::newRow("a file last used one second before the cutoff is a candidate") << s << true << qint64(8192);

        // No date means no sign of recent use, so missing dates do not protect a file.
        s = old;
        s.accessDate = std::nullopt;
        s.modificationDate = std::nullopt;
        QTest::newRow("a file with neither date is a candidate") << s << true << qint64(8192);

        s = old;
        s.accessDate = std::nullopt;
        s.modificationDate = now.addDays(-1);
        QTest::newRow("a modification date alone counts when it is recent") << s << false << qint64(0);

        s = old;
        s.downloadingStatus = DownloadingStatus::notDownloaded;
        QTest::newRow("a file that is not downloaded is not a candidate") << s << false << qint64(0);

        // Being present locally is not enough; this status marks a stale copy, and the file must
        // be current.
        s = old;
        s.downloadingStatus = DownloadingStatus::downloaded;
        QTest::newRow("a local copy that is not the latest version is not a candidate") << s << false << qint64(0);

        s = old;
        s.downloadingStatus = std::nullopt;
        QTest::newRow("a file without a downloading status is not a candidate") << s << false << qint64(0);

        s = old;
        s.isUploaded = false;
        QTest::newRow("a file that is not uploaded is not a candidate") << s << false << qint64(0);

        s = old;
        s.isRegularFile = false;
        QTest::newRow("an item that is neither a regular file nor a package is not a candidate")
            << s << false << qint64(0);

        // A missing size does not disqualify the file; it only adds nothing to the total.
        s = old;
        s.allocatedSize = std::nullopt;
        QTest::newRow("a candidate without a size counts 0 bytes") << s << true << qint64(0);
    }

    void candidateRules() {
        QFETCH(ItemState, state);
        QFETCH(bool, candidate);
        QFETCH(qint64, size);
        freshHome();
        const QString item = root + QStringLiteral("/Notes from 2019.txt");
        // The file holds 9 bytes while the rows expect 8192, which shows that the size comes from
        // the state and not from the disk.
        QVERIFY(writeFile(item, "old notes"));
        states->set(item, state);

        const auto found = iCloudCandidates(env, apple);
        // Rejected rows return here, because front() on an empty vector is undefined; their size
        // column is only a filler.
        if (!candidate) {
            QCOMPARE(pathsOf(found), QStringList());
            return;
        }
        QCOMPARE(pathsOf(found), QStringList{item});
        QCOMPARE(qint64(found.front().size), size);
        QCOMPARE(found.front().url, QUrl::fromLocalFile(item));
    }

    void itemWithoutStateIsSkipped() {
        freshHome();
        QVERIFY(writeFile(root + QStringLiteral("/unknown.txt"), "x"));
        QCOMPARE(pathsOf(iCloudCandidates(env, apple)), QStringList());
        // One question proves that the walk reached the file and dropped it for want of a state,
        // rather than never seeing it.
        QCOMPARE(states->questions(), 1);
    }

    void theWalk() {
        freshHome();
        const ItemState old = oldUploadedFile(now);
        // Registers a state and writes a 3000-byte file, unless the path is already a folder.
        // Folders therefore have to be created before they are put.
        const auto put = [&](const QString& relative, const ItemState& state) {
            const QString path = root + QLatin1Char('/') + relative;
            if (!QFileInfo(path).isDir())
                QVERIFY(writeFile(path, QByteArray(3000, 'd')));
            states->set(path, state);
        };
        ItemState folderState = old; // a folder reports no regular file and is not a package
        folderState.isRegularFile = false;
        ItemState package = folderState;
        package.isPackage = true;
        ItemState recentPackage = package;
        recentPackage.accessDate = now.addDays(-2);

        put(QStringLiteral("a.txt"), old);
        // Hidden files and everything below a hidden folder are left out, although their states
        // would qualify.
        put(QStringLiteral(".hidden.txt"), old);
        put(QStringLiteral(".secret/inside.txt"), old);
        put(QStringLiteral(".secret/deeper/inside.txt"), old);
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Folder/deep")));
        // An ordinary folder is never a candidate itself, however old, but the walk goes into it.
        put(QStringLiteral("Folder"), folderState);
        put(QStringLiteral("Folder/deep/old.txt"), old);
        ItemState recent = old;
        recent.accessDate = now.addDays(-1);
        put(QStringLiteral("Folder/deep/new.txt"), recent);
        put(QStringLiteral("No State/old.txt"), old); // the folder itself has no state
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Report.pages/Data")));
        // A package counts as one item: its two old files have qualifying states, yet only the
        // package may appear in the result.
        put(QStringLiteral("Report.pages"), package);
        put(QStringLiteral("Report.pages/index.xml"), old);
        put(QStringLiteral("Report.pages/Data/image.png"), old);
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Recent.key")));
        // Used two days ago, so the package is kept, and its old index.xml must not be offered in
        // its place.
        put(QStringLiteral("Recent.key"), recentPackage);
        put(QStringLiteral("Recent.key/index.xml"), old);
        put(QStringLiteral("z.txt"), old);

        // A symlink to a folder outside: neither the link nor what it points at is an item.
        const QString outside = dir.path() + QStringLiteral("/outside");
        QVERIFY(writeFile(outside + QStringLiteral("/letter.txt"), "private"));
        states->set(outside + QStringLiteral("/letter.txt"), old);
        QVERIFY(QFile::link(outside, root + QStringLiteral("/Linked")));
        // The link and the file seen through it both get qualifying states, so only the symlink
        // check can keep them out.
        states->set(root + QStringLiteral("/Linked"), package);
        states->set(root + QStringLiteral("/Linked/letter.txt"), old);
        // Following this link would offer a.txt a second time under another name.
        QVERIFY(QFile::link(root + QStringLiteral("/a.txt"), root + QStringLiteral("/b-link.txt")));
        states->set(root + QStringLiteral("/b-link.txt"), old);

        const auto found = iCloudCandidates(env, apple);
        // The order is part of the check: paths sort by character code, so upper-case names such
        // as Report.pages come before a.txt.
        const QStringList expected{
            root + QStringLiteral("/Folder/deep/old.txt"),
            root + QStringLiteral("/No State/old.txt"),
            root + QStringLiteral("/Report.pages"),
            root + QStringLiteral("/a.txt"),
            root + QStringLiteral("/z.txt"),
        };
        QCOMPARE(pathsOf(found), expected);
        // A package's size is the sum of its folder, unlike a plain file, whose size is taken from
        // its state.
        QCOMPARE(found[2].size, folderSize(root + QStringLiteral("/Report.pages")).value_or(0));
        QCOMPARE(found[0].size, std::int64_t{4096});
        // One reading for the whole walk means all items are measured against the same cutoff.
        QCOMPARE(clock->reads(), 1);
    }

    void packageContentsAreNeverAskedAbout() {
        freshHome();
        ItemState package = oldUploadedFile(now);
        package.isRegularFile = false;
        package.isPackage = true;
        package.accessDate = now; // too recent: the package is not taken, and still not entered
        QVERIFY(writeFile(root + QStringLiteral("/Doc.numbers/a/b/c.xml"), "x"));
        states->set(root + QStringLiteral("/Doc.numbers"), package);
        QCOMPARE(pathsOf(iCloudCandidates(env, apple)), QStringList());
        // The only question concerns the package itself; the folders a and b and the file c.xml
        // inside it cause none.
        QCOMPARE(states->questions(), 1);
    }

    void unreadableSubfolderIsSkipped() {
        if (::geteuid() == 0)
            QSKIP("running as root: permissions do not keep a folder from being read");
        freshHome();
        const ItemState old = oldUploadedFile(now);
        QVERIFY(writeFile(root + QStringLiteral("/Locked/old.txt"), "x"));
        QVERIFY(writeFile(root + QStringLiteral("/Open/old.txt"), "x"));
        states->set(root + QStringLiteral("/Locked/old.txt"), old);
        states->set(root + QStringLiteral("/Open/old.txt"), old);
        // With no permissions left the folder cannot be listed; the walk must go on to Open
        // instead of giving up.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/Locked"), QFileDevice::Permissions()));
        const auto found = iCloudCandidates(env, apple);
        // Restored before the comparison, because a failing QCOMPARE leaves the test at once and
        // the locked folder would then hinder the cleanup.
        QFile::setPermissions(root + QStringLiteral("/Locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(pathsOf(found), QStringList{root + QStringLiteral("/Open/old.txt")});
    }

    void missingFolderGivesNothing() {
        freshHome();
        QVERIFY(QDir(root).removeRecursively());
        QCOMPARE(pathsOf(iCloudCandidates(env, apple)), QStringList());
    }

    void cloudDriveFolderThatIsASymlinkIsNotWalked() {
        freshHome();
        QVERIFY(QDir(root).removeRecursively());
        const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
        QVERIFY(writeFile(elsewhere + QStringLiteral("/old.txt"), "x"));
        // The state is filed under the path through the link, so the file would be a candidate if
        // the walk followed it.
        states->set(root + QStringLiteral("/old.txt"), oldUploadedFile(now));
        // The real folder had to be removed first, since QFile::link does not replace an existing
        // name.
        QVERIFY(QFile::link(elsewhere, root));
        QCOMPARE(pathsOf(iCloudCandidates(env, apple)), QStringList());
    }

    void thisMachineHasNoCloudDriveStates() {
        freshHome();
        QVERIFY(writeFile(root + QStringLiteral("/old.txt"), "x"));
        // Replaces the table set up by freshHome with the defaults, so the old file on disk has no
        // state to qualify it.
        apple = AppleEnvironment();
        QCOMPARE(pathsOf(iCloudCandidates(env, apple)), QStringList());
        QVERIFY(!apple.evictor);
    }

    // Qt Test calls this before every test and every data row; if the temporary folder could not
    // be created, the test body does not run.
    void init() { QVERIFY(dir.isValid()); }
};

// Gives the tests a QCoreApplication without a GUI, so they run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(DiscoveryTest)
#include "tst_discovery.moc"
