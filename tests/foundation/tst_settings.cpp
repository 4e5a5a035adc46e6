/*
 * Runs the stored settings against a real file on disk. Each test and each data row begins with no
 * file and no unsaved values; it then either sets values and compares the bytes of the file, or
 * writes a file by hand and compares what the getters return. The defaults are registered once,
 * before the first test, and have to outlast the clean-up between tests. A setter's result tests
 * false when the save worked and carries the failure otherwise, so `!` in front of a setter means
 * success.
 */
#include "PreferenceText.h"
#include "Settings.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <limits>

// Each test run has its own XDG_CONFIG_HOME (see tests/CMakeLists.txt).
class TestSettings : public QObject {
    Q_OBJECT

    static QByteArray fileText() {
        // The bytes come straight from disk, not through the getters, so comparisons also cover
        // line ends, blanks and the order of lines.
        QByteArray text;
        readWholeFile(Settings::filePath(), &text);
        return text;
    }

    // The folder may not exist before the first save, so it is made first. The file is opened
    // without text mode, which keeps \r\n as given. A failed check in here returns only from this
    // helper: the calling test goes on, already marked as failed.
    static void writeFile(const QByteArray& text) {
        QDir().mkpath(QFileInfo(Settings::filePath()).path());
        QFile file(Settings::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
    }

    static void removeFile() {
        const QString path = Settings::filePath();
        // Some tests put a folder at the path of the file. QFile::remove() does not delete
        // folders, so one left there would break the tests that follow.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        QFile::remove(path);
        // A value whose save failed stays in memory and wins over the file, so deleting the file
        // alone would let it leak into the next test.
        Settings::discardUnsavedValues();
    }

private slots:
    void initTestCase() {
        removeFile();
        // Registered once for the whole run: later tests still expect 80, 50 and 5 after
        // removeFile() has cleared file and unsaved values.
        Settings::registerDefaults();
    }
    // Qt Test calls this before each test function and again before each data row, so rows cannot
    // see each other's files.
    void init() { removeFile(); }

    void theFileIsInTheXdgConfigFolder() {
        QCOMPARE(Settings::filePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvory/halvory.conf"));
    }

    void defaultsAnswerAnEmptyStoreAndAreNeverWritten() {
        QCOMPARE(Settings::yellowGB(), 80.0);
        QCOMPARE(Settings::redGB(), 50.0);
        QCOMPARE(Settings::intervalMinutes(), 5.0);
        QCOMPARE(Settings::showInMenuBar(), true);
        QVERIFY(!Settings::boolForKey(QStringLiteral("didSetupLogin")));
        // The check is for a null string; an empty one that is not null would fail it.
        QVERIFY(Settings::stringForKey(QStringLiteral("demo")).isNull());
        QVERIFY(Settings::readable());
        // This comes last on purpose: the file must still be absent after the getters above have
        // run.
        QVERIFY(!QFileInfo::exists(Settings::filePath()));
    }

    void writesReachTheFileAtOnceAndExactly() {
        QVERIFY(!Settings::setYellowGB(12.5));
        // The sum is 0.30000000000000004 as a double, so a writer that rounds to fewer digits
        // would store 0.3. It also lies below the yellow value of 12.5, which keeps the pair valid
        // when it is read back.
        QVERIFY(!Settings::setRedGB(0.1 + 0.2));
        QVERIFY(!Settings::setIntervalMinutes(80.0)); // equal to a default elsewhere: still stored
        QVERIFY(!Settings::setShowInMenuBar(false));
        QVERIFY(!Settings::setBool(QStringLiteral("didSetupLogin"), true));
        QCOMPARE(Settings::yellowGB(), 12.5);
        // QCOMPARE allows a small tolerance between doubles, so this line would accept 0.3 as
        // well. The exact digits are proven by the file text below.
        QCOMPARE(Settings::redGB(), 0.1 + 0.2);
        // The keys stand in the order in which they were first set, under a single group header.
        QCOMPARE(fileText(), QByteArray("[General]\n"
                                        "yellowGB=12.5\n"
                                        "redGB=0.30000000000000004\n"
                                        "intervalMinutes=80\n"
                                        "showInMenuBar=false\n"
                                        "didSetupLogin=true\n"));
        // The folder holds the file alone: no temporary is left behind.
        QCOMPARE(QDir(QFileInfo(Settings::filePath()).path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("halvory.conf")});
    }

    void aSaveChangesTheLineOfItsKeyAlone() {
        // The text mixes what an edit must survive: \r\n line ends, comments, blanks around the
        // equals sign and after the value, and the same key in a second group.
        const QByteArray handWritten = "# my settings, edited by hand\r\n"
                                       "[General]\r\n"
                                       "yellowGB = 120   \r\n"
                                       "; red stays where it is\r\n"
                                       "redGB=60\r\n"
                                       "\r\n"
                                       "[Elsewhere]\r\n"
                                       "yellowGB=1\r\n";
        writeFile(handWritten);
        QVERIFY(!Settings::setYellowGB(130));
        QVERIFY(!Settings::setIntervalMinutes(15));
        // The blanks around the equals sign stay, while those after the old value go with it. The
        // new key takes over the file's \r\n and lands after the last entry of [General], before
        // the empty line that sets off the next group.
        QCOMPARE(fileText(), QByteArray("# my settings, edited by hand\r\n"
                                        "[General]\r\n"
                                        "yellowGB = 130\r\n"
                                        "; red stays where it is\r\n"
                                        "redGB=60\r\n"
                                        "intervalMinutes=15\r\n"
                                        "\r\n"
                                        "[Elsewhere]\r\n"
                                        "yellowGB=1\r\n"));
        QCOMPARE(Settings::yellowGB(), 130.0);
        QCOMPARE(Settings::redGB(), 60.0);
    }

    void editingTheText_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // with redGB set to 40
        QTest::newRow("an empty file gets the group and the key")
            << QByteArray() << QByteArray("[General]\nredGB=40\n");
        QTest::newRow("a last line without a line feed keeps its text")
            << QByteArray("[General]\nyellowGB=90") << QByteArray("[General]\nyellowGB=90\nredGB=40\n");
        // The new line follows the last key of the group, not the empty line after it, so the gap
        // before [Other] is kept.
        QTest::newRow("keys above the first group are [General]")
            << QByteArray("yellowGB=90\n\n[Other]\nx=1\n") << QByteArray("yellowGB=90\nredGB=40\n\n[Other]\nx=1\n");
        QTest::newRow("only other groups: [General] goes at the end")
            << QByteArray("[Other]\nredGB=1\n") << QByteArray("[Other]\nredGB=1\n\n[General]\nredGB=40\n");
        // The reader takes the last of several equal keys. Changing the first line here would
        // leave 2 in force.
        QTest::newRow("the last of two lines with the key is the one that counts")
            << QByteArray("[General]\nredGB=1\nredGB=2\n") << QByteArray("[General]\nredGB=1\nredGB=40\n");
        // With no live key in the group, the new line goes directly under the header and so above
        // the comment.
        QTest::newRow("a commented key is left alone")
            << QByteArray("[General]\n#redGB=1\n") << QByteArray("[General]\nredGB=40\n#redGB=1\n");
        QTest::newRow("an empty [General] gets the key under its header")
            << QByteArray("[General]\n\n[Other]\n") << QByteArray("[General]\nredGB=40\n\n[Other]\n");
    }
    void editingTheText() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // Both functions work on text alone, so these rows need no file.
        const QByteArray edited = withPreferenceValue(before, "redGB", "40");
        QCOMPARE(edited, after);
        // Reading the result back ties the writer to the reader: both have to pick the same group
        // and the same line.
        QCOMPARE(preferenceValue(edited, "redGB"), QByteArray("40"));
    }

    void theThresholdPairIsOneWrite() {
        QVERIFY(!Settings::setThresholds(90, 30.5));
        // Whole numbers are written without a decimal point, so 90 stays 90 while 30.5 keeps its
        // fraction.
        QCOMPARE(fileText(), QByteArray("[General]\nyellowGB=90\nredGB=30.5\n"));
    }

    void editsFromOutsideAreReadAfresh() {
        QVERIFY(!Settings::setYellowGB(100));
        // The 100 was saved before this overwrites it, so the getter has to return 123 from the
        // file and not a remembered 100.
        writeFile("[General]\nyellowGB=123\ndemo=menu\n");
        QCOMPARE(Settings::yellowGB(), 123.0);
        QCOMPARE(Settings::stringForKey(QStringLiteral("demo")), QStringLiteral("menu"));
    }

    // Two steps decide the result. First each value that is not a finite number above zero is
    // replaced by its own default, 80 or 50. Then red must be below yellow, or both defaults are
    // used. So abc with 70 gives 80 and 70, but -1 with 90 gives 80 against 90, which fails the
    // second step and ends as 80 and 50.
    void thresholdsFromTheFile_data() {
        QTest::addColumn<QByteArray>("yellow"); // as written in the file; empty: no line
        QTest::addColumn<QByteArray>("red");
        QTest::addColumn<double>("expectedYellow");
        QTest::addColumn<double>("expectedRed");
        QTest::newRow("a sensible pair is used as it is") << QByteArray("120") << QByteArray("60") << 120.0 << 60.0;
        QTest::newRow("a decimal comma reads as a point") << QByteArray("12,5") << QByteArray("2,25") << 12.5 << 2.25;
        QTest::newRow("blanks and quotes around a number are fine")
            << QByteArray("  90 ") << QByteArray("\"45\"") << 90.0 << 45.0;
        QTest::newRow("an exponent is a number") << QByteArray("1e2") << QByteArray("5E1") << 100.0 << 50.0;
        QTest::newRow("yellow that is text counts as 80") << QByteArray("abc") << QByteArray("30") << 80.0 << 30.0;
        QTest::newRow("a negative yellow counts as 80") << QByteArray("-5") << QByteArray("30") << 80.0 << 30.0;
        QTest::newRow("a zero red counts as 50") << QByteArray("70") << QByteArray("0") << 70.0 << 50.0;
        QTest::newRow("an empty red counts as 50") << QByteArray("70") << QByteArray("") << 70.0 << 50.0;
        QTest::newRow("infinity is no threshold") << QByteArray("inf") << QByteArray("30") << 80.0 << 30.0;
        QTest::newRow("nan is no threshold") << QByteArray("nan") << QByteArray("nan") << 80.0 << 50.0;
        QTest::newRow("a number with a unit is no number") << QByteArray("90 GB") << QByteArray("40") << 80.0 << 40.0;
        // Reading the comma as a point would turn this into 1.000.5, which is no number either.
        QTest::newRow("a thousands point with a decimal comma is no number")
            << QByteArray("1.000,5") << QByteArray("40") << 80.0 << 40.0;
        QTest::newRow("a huge red above yellow: both defaults") << QByteArray() << QByteArray("1e308") << 80.0 << 50.0;
        QTest::newRow("red equal to yellow: both defaults") << QByteArray("60") << QByteArray("60") << 80.0 << 50.0;
        QTest::newRow("red above yellow: both defaults") << QByteArray("40") << QByteArray("60") << 80.0 << 50.0;
        QTest::newRow("a red that fits only below the default yellow is kept")
            << QByteArray("abc") << QByteArray("70") << 80.0 << 70.0;
        QTest::newRow("a red above the default yellow that stands in: both defaults")
            << QByteArray("-1") << QByteArray("90") << 80.0 << 50.0;
        // Red becomes 50 first, which is not below the yellow of 40, so the valid 40 is dropped
        // too.
        QTest::newRow("a yellow below the default red that stands in: both defaults")
            << QByteArray("40") << QByteArray("x") << 80.0 << 50.0;
    }
    void thresholdsFromTheFile() {
        QFETCH(QByteArray, yellow);
        QFETCH(QByteArray, red);
        QFETCH(double, expectedYellow);
        QFETCH(double, expectedRed);
        QByteArray text = "[General]\n";
        // Null and empty differ here: QByteArray() leaves the line out, while QByteArray("")
        // writes the key with nothing after the equals sign.
        if (!yellow.isNull())
            text += "yellowGB=" + yellow + '\n';
        if (!red.isNull())
            text += "redGB=" + red + '\n';
        writeFile(text);
        QCOMPARE(Settings::yellowGB(), expectedYellow);
        QCOMPARE(Settings::redGB(), expectedRed);
        QCOMPARE(fileText(), text); // reading never rewrites the file
    }

    // Unlike the thresholds, only a value that is no number falls back to 5; zero and infinity are
    // passed on.
    void intervalFromTheFile_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("a whole number") << QByteArray("15") << 15.0;
        QTest::newRow("a decimal comma") << QByteArray("2,5") << 2.5;
        QTest::newRow("text gets the default of five") << QByteArray("often") << 5.0;
        QTest::newRow("an empty value gets five") << QByteArray("") << 5.0;
        QTest::newRow("nan gets five") << QByteArray("nan") << 5.0;
        // Out-of-range numbers stay what they are here; the timer keeps them between a minute and a day.
        QTest::newRow("zero stays zero") << QByteArray("0") << 0.0;
        QTest::newRow("infinity stays infinity") << QByteArray("inf") << std::numeric_limits<double>::infinity();
    }
    void intervalFromTheFile() {
        QFETCH(QByteArray, stored);
        QFETCH(double, expected);
        writeFile("[General]\nintervalMinutes=" + stored + '\n');
        QCOMPARE(Settings::intervalMinutes(), expected);
    }

    // Both switches are given the same word. A known word makes them agree, while an unknown one
    // leaves them at true and false, which tells a default apart from a value that was understood.
    void switchesFromTheFile_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("showInMenuBar"); // the default is true
        QTest::addColumn<bool>("didSetupLogin"); // absent reads false
        QTest::newRow("true") << QByteArray("true") << true << true;
        QTest::newRow("false") << QByteArray("false") << false << false;
        QTest::newRow("1") << QByteArray("1") << true << true;
        QTest::newRow("0") << QByteArray("0") << false << false;
        QTest::newRow("yes") << QByteArray("yes") << true << true;
        QTest::newRow("no") << QByteArray("no") << false << false;
        QTest::newRow("on") << QByteArray("on") << true << true;
        QTest::newRow("off") << QByteArray("off") << false << false;
        QTest::newRow("capitals count the same") << QByteArray("Off") << false << false;
        QTest::newRow("FALSE in capitals") << QByteArray("FALSE") << false << false;
        QTest::newRow("another word is the default") << QByteArray("nein") << true << false;
        QTest::newRow("2 is the default") << QByteArray("2") << true << false;
        QTest::newRow("empty is the default") << QByteArray("") << true << false;
    }
    void switchesFromTheFile() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, showInMenuBar);
        QFETCH(bool, didSetupLogin);
        writeFile("[General]\nshowInMenuBar=" + stored + "\ndidSetupLogin=" + stored + '\n');
        QCOMPARE(Settings::showInMenuBar(), showInMenuBar);
        QCOMPARE(Settings::boolForKey(QStringLiteral("didSetupLogin")), didSetupLogin);
    }

    // Permission bits do not stop root: a folder in the file's place is what cannot be read here.
    void aFolderInPlaceOfTheFileIsUnreadableAndNeverReplaced() {
        // The inner folder is there to be looked for at the end: it would be gone if the save had
        // cleared the path to make room.
        QVERIFY(QDir().mkpath(Settings::filePath() + QStringLiteral("/inside")));
        QVERIFY(!Settings::readable());
        QCOMPARE(Settings::yellowGB(), 80.0);
        const Settings::SaveResult failure = Settings::setYellowGB(99);
        QVERIFY(failure);
        QCOMPARE(failure->error, EISDIR);
        // The failure names the settings file itself, whatever other path a save may use on the
        // way.
        QCOMPARE(failure->path, Settings::filePath());
        QCOMPARE(failure->reason, systemReason(EISDIR));
        QVERIFY(QFileInfo(Settings::filePath() + QStringLiteral("/inside")).isDir());
        // The new value holds for this session all the same.
        QCOMPARE(Settings::yellowGB(), 99.0);
    }

    void aValueWhoseSaveFailedIsWrittenWithTheNextSave() {
        // An empty folder blocks the path, so both saves below fail and return a failure that
        // tests true.
        QVERIFY(QDir().mkpath(Settings::filePath()));
        QVERIFY(Settings::setIntervalMinutes(30));
        QVERIFY(Settings::setShowInMenuBar(false));
        QCOMPARE(Settings::intervalMinutes(), 30.0);
        QCOMPARE(Settings::showInMenuBar(), false);
        // rmdir() removes only an empty folder, so this also shows that the failed saves left
        // nothing inside.
        QVERIFY(QDir().rmdir(Settings::filePath()));
        QVERIFY(!Settings::setYellowGB(100));
        // One successful save writes the two waiting values as well, in the order they were set
        // and ahead of the new one.
        QCOMPARE(fileText(), QByteArray("[General]\nintervalMinutes=30\nshowInMenuBar=false\nyellowGB=100\n"));
    }
};

// Only a QCoreApplication is made, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
