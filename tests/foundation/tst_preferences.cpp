// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PreferenceTable.h"
#include "PreferenceText.h"
#include "Preferences.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <limits>

// Each test run has its own XDG_CONFIG_HOME (see tests/CMakeLists.txt).
class TestPreferences : public QObject {
    Q_OBJECT

    static QByteArray fileText() {
        // The result of the read is not looked at; callers judge the text they get back.
        QByteArray text;
        readWholeFile(Preferences::defaultPath(), &text);
        return text;
    }

    // Makes the folder first, since a fresh configuration has none, and truncates the file in
    // place instead of replacing it. The text is on its way to disk when QFile closes at the end.
    // A failed check leaves only this helper: the test counts as failed, but its remaining lines
    // still run.
    static void writeFile(const QByteArray& text) {
        QDir().mkpath(QFileInfo(Preferences::defaultPath()).path());
        QFile file(Preferences::defaultPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
    }

    // A spy keeps one argument list per emission, and the key is the first argument. The order and
    // any repeats are kept, so comparing the result also checks the order of the announcements and
    // that no key comes twice.
    static QList<Preferences::Key> keysOf(const QSignalSpy& changed) {
        QList<Preferences::Key> keys;
        for (const QList<QVariant>& signal : changed)
            keys += signal.at(0).value<Preferences::Key>();
        return keys;
    }

    // Some tests put a folder where the file belongs, and QFile::remove does not delete a folder.
    // After the recursive removal the last line finds nothing, which does no harm.
    static void removeFile() {
        const QString path = Preferences::defaultPath();
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        QFile::remove(path);
    }

private slots:
    // The key type is registered before any spy or data column carries it in a QVariant. The first
    // test must not meet a file left by an earlier run.
    void initTestCase() {
        qRegisterMetaType<Preferences::Key>();
        qRegisterMetaType<QList<Preferences::Key>>();
        removeFile();
    }
    // Qt Test calls this before every test function and every data row, so each row starts without
    // a file and the order of the rows does not matter.
    void init() { removeFile(); }

    void theFileIsInTheXdgConfigFolder() {
        QCOMPARE(Preferences::defaultPath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvory/halvory.conf"));
    }

    void defaultsAnswerAnEmptyStoreAndAreNeverWritten() {
        // Neither building a store nor asking it creates the file; the last check would find it.
        Preferences store;
        QCOMPARE(store.yellowGB(), 80.0);
        QCOMPARE(store.redGB(), 50.0);
        QCOMPARE(store.intervalMinutes(), 5.0);
        QCOMPARE(store.showValueInTray(), true);
        QVERIFY(!store.didSetupLogin());
        // Null means that the key is absent, which for this text is the default.
        QVERIFY(store.demo().isNull());
        QVERIFY(store.readable());
        QVERIFY(!QFileInfo::exists(Preferences::defaultPath()));
    }

    void writesReachTheFileAtOnceAndExactly() {
        Preferences store;
        QSignalSpy changed(&store, &Preferences::changed);
        // As doubles, 0.1 + 0.2 is not 0.3 but the neighbour that needs 17 digits,
        // 0.30000000000000004. Were the file to hold the rounded 0.3, the next launch would read
        // another number than the one set.
        QVERIFY(store.setThresholds(12.5, 0.1 + 0.2).saved());
        QVERIFY(store.setIntervalMinutes(80.0).saved()); // equal to a default elsewhere: still stored
        QVERIFY(store.setShowValueInTray(false).saved());
        QVERIFY(store.setDidSetupLogin(true).saved());
        QCOMPARE(store.yellowGB(), 12.5);
        QCOMPARE(store.redGB(), 0.1 + 0.2);
        // Each change is announced with its key.
        QList<Preferences::Key> keys;
        for (const QList<QVariant>& signal : changed)
            keys += signal.at(0).value<Preferences::Key>();
        // One call of setThresholds gives two announcements, yellow before red, although it saves
        // the pair together.
        QCOMPARE(keys, (QList<Preferences::Key>{Preferences::Key::yellowGB, Preferences::Key::redGB,
                                                Preferences::Key::intervalMinutes, Preferences::Key::showValueInTray,
                                                Preferences::Key::didSetupLogin}));
        // New keys follow one another in the order they were set. The setting called
        // showValueInTray in the code has the name showInMenuBar in the file.
        QCOMPARE(fileText(), QByteArray("[General]\n"
                                        "yellowGB=12.5\n"
                                        "redGB=0.30000000000000004\n"
                                        "intervalMinutes=80\n"
                                        "showInMenuBar=false\n"
                                        "didSetupLogin=true\n"));
        // The folder holds the file alone: no temporary is left behind.
        QCOMPARE(QDir(QFileInfo(Preferences::defaultPath()).path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("halvory.conf")});
    }

    void aSaveChangesTheLineOfItsKeyAlone() {
        // Each oddity is there to be kept: CRLF line ends, blanks around the equals sign,
        // comments, an empty line, and a key of the same name in another group that must be
        // neither read nor changed.
        const QByteArray handWritten = "# my settings, edited by hand\r\n"
                                       "[General]\r\n"
                                       "yellowGB = 120   \r\n"
                                       "; red stays where it is\r\n"
                                       "redGB=60\r\n"
                                       "\r\n"
                                       "[Elsewhere]\r\n"
                                       "yellowGB=1\r\n";
        writeFile(handWritten);
        Preferences store;
        // Red is handed in with the value it has, so its line stays byte for byte. Yellow keeps
        // the blanks around its equals sign and loses those after the old value.
        QVERIFY(store.setThresholds(130, 60).saved());
        // This key has no line yet. It goes after the last key of [General], above the empty line,
        // and takes over the CRLF of the file.
        QVERIFY(store.setIntervalMinutes(15).saved());
        QCOMPARE(fileText(), QByteArray("# my settings, edited by hand\r\n"
                                        "[General]\r\n"
                                        "yellowGB = 130\r\n"
                                        "; red stays where it is\r\n"
                                        "redGB=60\r\n"
                                        "intervalMinutes=15\r\n"
                                        "\r\n"
                                        "[Elsewhere]\r\n"
                                        "yellowGB=1\r\n"));
        QCOMPARE(store.yellowGB(), 130.0);
        QCOMPARE(store.redGB(), 60.0);
    }

    void editingTheText_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // with redGB set to 40
        QTest::newRow("an empty file gets the group and the key")
            << QByteArray() << QByteArray("[General]\nredGB=40\n");
        // The missing line feed is added first; otherwise the text would run on as
        // yellowGB=90redGB=40.
        QTest::newRow("a last line without a line feed keeps its text")
            << QByteArray("[General]\nyellowGB=90") << QByteArray("[General]\nyellowGB=90\nredGB=40\n");
        // Found by fuzzing: the key went onto the last line, so the save "succeeded" but read nothing.
        QTest::newRow("a last line ending in a carriage return alone gets a line feed")
            << QByteArray("\xefhez]\r\nyelldemo=z]\r") << QByteArray("\xefhez]\r\nyelldemo=z]\r\nredGB=40\n");
        // The key joins the lines above [Other], after the last of them and before the empty line,
        // and no [General] header is written.
        QTest::newRow("keys above the first group are [General]")
            << QByteArray("yellowGB=90\n\n[Other]\nx=1\n") << QByteArray("yellowGB=90\nredGB=40\n\n[Other]\nx=1\n");
        // The redGB of [Other] is a different key and keeps its 1. The new group is set off by an
        // empty line.
        QTest::newRow("only other groups: [General] goes at the end")
            << QByteArray("[Other]\nredGB=1\n") << QByteArray("[Other]\nredGB=1\n\n[General]\nredGB=40\n");
        // The edit must hit the line that the reader uses. Here 2 becomes 40 and the 1 above it
        // stays; changing the first line instead would save a value that is never read.
        QTest::newRow("the last of two lines with the key is the one that counts")
            << QByteArray("[General]\nredGB=1\nredGB=2\n") << QByteArray("[General]\nredGB=1\nredGB=40\n");
        // The comment does not count as a key, so the group has no key to follow and the new line
        // goes right under the header.
        QTest::newRow("a commented key is left alone")
            << QByteArray("[General]\n#redGB=1\n") << QByteArray("[General]\nredGB=40\n#redGB=1\n");
        QTest::newRow("an empty [General] gets the key under its header")
            << QByteArray("[General]\n\n[Other]\n") << QByteArray("[General]\nredGB=40\n\n[Other]\n");
    }
    void editingTheText() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // This works on the text alone, without a file or a store. Reading the edited text back
        // then makes sure that writer and reader agree on which line counts.
        const QByteArray edited = withPreferenceValue(before, "redGB", "40");
        QCOMPARE(edited, after);
        QCOMPARE(preferenceValue(edited, "redGB"), QByteArray("40"));
    }

    void theThresholdPairIsOneWrite() {
        // The store is a temporary and gone after this statement, so the next line reads the file
        // with no store alive.
        QVERIFY(Preferences().setThresholds(90, 30.5).saved());
        QCOMPARE(fileText(), QByteArray("[General]\nyellowGB=90\nredGB=30.5\n"));
    }

    // The file is read when it changed, not at every getter; a refresh takes in a hand edit and
    // announces the keys whose value in force changed.
    void aHandEditIsReadAtTheNextRefresh() {
        Preferences store;
        // Gives the store a file and values in force that differ from what the hand edit brings.
        QVERIFY(store.setThresholds(100, 50).saved());
        QSignalSpy changed(&store, &Preferences::changed);
        store.refresh(); // the store's own write is no change
        QCOMPARE(changed.count(), 0);

        writeFile("[General]\nyellowGB=123\ndemo=menu\n"); // in place: same inode
        // The file already says 123, but the getters answer from memory until refresh is called.
        QCOMPARE(store.yellowGB(), 100.0);
        QVERIFY(store.demo().isNull());
        store.refresh();
        QCOMPARE(store.yellowGB(), 123.0);
        QCOMPARE(store.demo(), QStringLiteral("menu"));
        QList<Preferences::Key> keys;
        for (const QList<QVariant>& signal : changed)
            keys += signal.at(0).value<Preferences::Key>();
        // Red is not announced although its line is gone from the file: it was 50, and without a
        // line it is the default, again 50.
        QCOMPARE(keys, (QList<Preferences::Key>{Preferences::Key::yellowGB, Preferences::Key::demo}));

        // Nothing has changed since the last refresh, so the count stays at the two announcements
        // from above.
        store.refresh();
        QCOMPARE(changed.count(), 2);
        // A file replaced by another one (as editors save) is read too.
        QVERIFY(replaceFileWhole(Preferences::defaultPath(), "[General]\nyellowGB=124\ndemo=menu\n") == 0);
        store.refresh();
        QCOMPARE(store.yellowGB(), 124.0);
        // Only yellow is new, from 123 to 124; demo is still "menu", so the count rises by one.
        QCOMPARE(changed.count(), 3);
    }

    // A threshold counts when it is a finite number above 0 and at most 1,000,000; anything else
    // is replaced by its own default, 80 or 50. Then the pair is judged: red must be below yellow,
    // or both defaults are used.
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
        // An empty but not null array: the file gets the line redGB= with nothing after it, unlike
        // a null one, which writes no line.
        QTest::newRow("an empty red counts as 50") << QByteArray("70") << QByteArray("") << 70.0 << 50.0;
        QTest::newRow("infinity is no threshold") << QByteArray("inf") << QByteArray("30") << 80.0 << 30.0;
        QTest::newRow("nan is no threshold") << QByteArray("nan") << QByteArray("nan") << 80.0 << 50.0;
        QTest::newRow("a number with a unit is no number") << QByteArray("90 GB") << QByteArray("40") << 80.0 << 40.0;
        QTest::newRow("a thousands point with a decimal comma is no number")
            << QByteArray("1.000,5") << QByteArray("40") << 80.0 << 40.0;
        QTest::newRow("a huge red above yellow: both defaults") << QByteArray() << QByteArray("1e308") << 80.0 << 50.0;
        // Only yellow is replaced; the red of 1 lies below 80 and is kept.
        QTest::newRow("a yellow above a million GB counts as 80")
            << QByteArray("1e308") << QByteArray("1") << 80.0 << 1.0;
        // The upper limit itself is allowed.
        QTest::newRow("a million GB is still a threshold")
            << QByteArray("1000000") << QByteArray("1") << 1'000'000.0 << 1.0;
        QTest::newRow("a red above a million GB counts as 50")
            << QByteArray("500000") << QByteArray("2e6") << 500'000.0 << 50.0;
        // Red has to be strictly below yellow, so an equal pair is refused as well.
        QTest::newRow("red equal to yellow: both defaults") << QByteArray("60") << QByteArray("60") << 80.0 << 50.0;
        QTest::newRow("red above yellow: both defaults") << QByteArray("40") << QByteArray("60") << 80.0 << 50.0;
        // Yellow becomes 80 first, and only then is red compared: 70 is below 80, so it stays.
        QTest::newRow("a red that fits only below the default yellow is kept")
            << QByteArray("abc") << QByteArray("70") << 80.0 << 70.0;
        // The 90 is a valid number by itself, but yellow has become 80 and 90 is not below that,
        // so red falls back to 50 too.
        QTest::newRow("a red above the default yellow that stands in: both defaults")
            << QByteArray("-1") << QByteArray("90") << 80.0 << 50.0;
        // Red becomes 50, which is not below the yellow of 40. The valid 40 is therefore given up
        // as well, and the pair is 80 and 50.
        QTest::newRow("a yellow below the default red that stands in: both defaults")
            << QByteArray("40") << QByteArray("x") << 80.0 << 50.0;
    }
    void thresholdsFromTheFile() {
        QFETCH(QByteArray, yellow);
        QFETCH(QByteArray, red);
        QFETCH(double, expectedYellow);
        QFETCH(double, expectedRed);
        QByteArray text = "[General]\n";
        // Null leaves the line out, while an empty value still writes the key. isEmpty would mix
        // up the two cases.
        if (!yellow.isNull())
            text += "yellowGB=" + yellow + '\n';
        if (!red.isNull())
            text += "redGB=" + red + '\n';
        writeFile(text);
        Preferences store;
        QCOMPARE(store.yellowGB(), expectedYellow);
        QCOMPARE(store.redGB(), expectedRed);
        QCOMPARE(fileText(), text); // reading never rewrites the file
    }

    // Unlike a threshold, a number out of range is moved to the nearest limit and not replaced by
    // the default: -5 gives 1 here, where a yellow of -5 gives 80. The default of 5 is for what
    // has no place in the range, such as text or nan.
    void intervalFromTheFile_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("a whole number") << QByteArray("15") << 15.0;
        QTest::newRow("a decimal comma") << QByteArray("2,5") << 2.5;
        QTest::newRow("text gets the default of five") << QByteArray("often") << 5.0;
        QTest::newRow("an empty value gets five") << QByteArray("") << 5.0;
        QTest::newRow("nan gets five") << QByteArray("nan") << 5.0;
        // Between a minute and a day: shorter would check almost without pause, longer the timer cannot count.
        QTest::newRow("zero is a minute") << QByteArray("0") << 1.0;
        QTest::newRow("a negative number is a minute") << QByteArray("-5") << 1.0;
        QTest::newRow("half a minute is a minute") << QByteArray("0.5") << 1.0;
        QTest::newRow("a day is a day") << QByteArray("1440") << 1440.0;
        QTest::newRow("a huge number is a day") << QByteArray("1e300") << 1440.0;
        // Infinity compares as larger than the upper limit and is cut to it, while nan compares
        // with nothing and gets the default.
        QTest::newRow("infinity is a day") << QByteArray("inf") << 1440.0;
    }
    void intervalFromTheFile() {
        QFETCH(QByteArray, stored);
        QFETCH(double, expected);
        writeFile("[General]\nintervalMinutes=" + stored + '\n');
        QCOMPARE(Preferences().intervalMinutes(), expected);
    }

    // The file's key names are the users' and stay as released; each key has its one row.
    void eachKeyHasOneRowUnderItsReleasedName() {
        // The number of keys comes from the enum itself, so a key added without a row in the table
        // fails here.
        const QMetaEnum keys = QMetaEnum::fromType<Preferences::Key>();
        QCOMPARE(qsizetype(preferenceRows().size()), qsizetype(keys.keyCount()));
        QStringList names;
        QSet<QByteArray> spellings;
        for (const PreferenceRow& row : preferenceRows()) {
            // The lookup must return this very row, not an equal one. If two rows had the same
            // key, the lookup would return the same one for both and this would fail; with equal
            // counts, that leaves exactly one row for each key.
            QCOMPARE(&preferenceRow(row.key), &row);
            names += QString::fromLatin1(row.name);
            // A row's two spellings are compared with those of the rows before it and added to the
            // set afterwards, or the row would clash with itself. A null former name is skipped.
            for (const char* spelling : {row.name, row.formerName})
                if (spelling)
                    QVERIFY2(!spellings.contains(spelling), spelling);
            spellings << row.name;
            if (row.formerName)
                spellings << row.formerName;
            // The rule is a variant, and only a number has limits. The default must lie within
            // them, both ends included.
            if (const auto* rule = std::get_if<NumberRule>(&row.rule))
                QVERIFY(rule->fallback >= rule->lowest && rule->fallback <= rule->highest);
        }
        QCOMPARE(names,
                 (QStringList{"yellowGB", "redGB", "intervalMinutes", "showInMenuBar", "didSetupLogin", "demo"}));
    }

    // A renamed key's row keeps its former name: a file written before the rename keeps its value.
    void aRenamedKeyIsReadUnderItsFormerName_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("value"); // null: absent
        QTest::newRow("the new name") << QByteArray("[General]\nnewName=1\n") << QByteArray("1");
        QTest::newRow("the former name") << QByteArray("[General]\noldName=2\n") << QByteArray("2");
        // The former name stands on the later line and still loses. That the last line wins holds
        // for lines of one spelling, not across the two.
        QTest::newRow("both: the new name wins") << QByteArray("[General]\nnewName=3\noldName=4\n") << QByteArray("3");
        QTest::newRow("neither") << QByteArray("[General]\nother=5\n") << QByteArray();
    }
    void aRenamedKeyIsReadUnderItsFormerName() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, value);
        // A row made up for this test: rowValue takes the row as an argument, so the table needs
        // no renamed key to try this.
        const PreferenceRow renamed{
            .key = Preferences::Key::demo, .name = "newName", .formerName = "oldName", .rule = TextRule{}};
        const std::optional<QByteArray> found = rowValue(text, renamed);
        // No value at all is told apart from an empty one: the optional is empty only when neither
        // name has a line.
        QCOMPARE(found.has_value(), !value.isNull());
        if (found)
            QCOMPARE(*found, value);
    }

    // A setter announces the keys whose value in force changed, and only those; it saves either way.
    void aSetterAnnouncesOnlyARealChange_data() {
        using Key = Preferences::Key;
        // Only the lines below [General]; the test adds the header. An empty text means that no
        // file is written at all.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Preferences::Key>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QList<Preferences::Key>>("announced");
        QTest::newRow("the default interval again")
            << QByteArray() << Key::intervalMinutes << QVariant(5.0) << QList<Key>{};
        QTest::newRow("the file's interval again")
            << QByteArray("intervalMinutes=30\n") << Key::intervalMinutes << QVariant(30.0) << QList<Key>{};
        // The 0 in the file is already in force as 1, so setting 1 changes the text but not the
        // value.
        QTest::newRow("a minute where the file's 0 reads as one")
            << QByteArray("intervalMinutes=0\n") << Key::intervalMinutes << QVariant(1.0) << QList<Key>{};
        QTest::newRow("another interval")
            << QByteArray() << Key::intervalMinutes << QVariant(15.0) << QList<Key>{Key::intervalMinutes};
        QTest::newRow("the default switch again")
            << QByteArray() << Key::showValueInTray << QVariant(true) << QList<Key>{};
        QTest::newRow("the file's switch again, spelt otherwise")
            << QByteArray("showInMenuBar=off\n") << Key::showValueInTray << QVariant(false) << QList<Key>{};
        QTest::newRow("a switch turned") << QByteArray() << Key::showValueInTray << QVariant(false)
                                         << QList<Key>{Key::showValueInTray};
        QTest::newRow("yellow alone") << QByteArray() << Key::yellowGB << QVariant(90.0) << QList<Key>{Key::yellowGB};
        // The pair 40 and 50 is refused, so 80 and 50 stay in force and nothing is announced. The
        // file gets the 40 all the same.
        QTest::newRow("yellow below red: the defaults hold on")
            << QByteArray() << Key::yellowGB << QVariant(40.0) << QList<Key>{};
        // The pair 100 and 150 is refused and the defaults come into force: yellow goes from 100
        // to 80 and red from 20 to 50. Both are announced although only red was set.
        QTest::newRow("red above yellow: both fall back to the defaults")
            << QByteArray("yellowGB=100\nredGB=20\n") << Key::redGB << QVariant(150.0)
            << QList<Key>{Key::yellowGB, Key::redGB};
    }
    void aSetterAnnouncesOnlyARealChange() {
        using Key = Preferences::Key;
        QFETCH(QByteArray, file);
        QFETCH(Preferences::Key, key);
        QFETCH(QVariant, value);
        QFETCH(QList<Preferences::Key>, announced);
        if (!file.isEmpty())
            writeFile("[General]\n" + file);
        Preferences store;
        // The spies start after the store has read its file, so they record only what the setter
        // causes.
        QSignalSpy changed(&store, &Preferences::changed);
        QSignalSpy stored(&store, &Preferences::stored);
        PreferenceSaveResult result;
        // The thresholds can only be set as a pair, so the other one is passed on with the value
        // it has in force.
        if (key == Key::yellowGB)
            result = store.setThresholds(value.toDouble(), store.redGB());
        else if (key == Key::redGB)
            result = store.setThresholds(store.yellowGB(), value.toDouble());
        else if (key == Key::intervalMinutes)
            result = store.setIntervalMinutes(value.toDouble());
        else if (key == Key::showValueInTray)
            result = store.setShowValueInTray(value.toBool());
        else
            QFAIL("no setter for this row");
        QVERIFY(result.saved());
        // One save gives one stored signal, even for the two thresholds and even when no value
        // changed.
        QCOMPARE(stored.count(), 1);
        QCOMPARE(keysOf(changed), announced);
        // The file must hold the value that was asked for, not the one in force: 40 for the yellow
        // that is refused. QByteArray::number writes six significant digits by default, so a row
        // with a longer number would need another precision here.
        QCOMPARE(preferenceValue(fileText(), preferenceRow(key).name),
                 value.typeId() == QMetaType::Bool ? QByteArray(value.toBool() ? "true" : "false")
                                                   : QByteArray::number(value.toDouble()));
    }

    // A hand edit is announced only where the value in force changed.
    void aHandEditAnnouncesOnlyARealChange_data() {
        using Key = Preferences::Key;
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QList<Preferences::Key>>("announced");
        QTest::newRow("5 becomes 5.0") << QByteArray("intervalMinutes=5\n") << QByteArray("intervalMinutes=5.0\n")
                                       << QList<Key>{};
        // Both lie below the lower limit and are moved to 1, so the value in force stays the same.
        QTest::newRow("0 becomes -3: a minute both")
            << QByteArray("intervalMinutes=0\n") << QByteArray("intervalMinutes=-3\n") << QList<Key>{};
        // A missing line and a line with the default give the same value, so writing the defaults
        // out is no change.
        QTest::newRow("the default written out")
            << QByteArray() << QByteArray("intervalMinutes=5\nredGB=50\n") << QList<Key>{};
        QTest::newRow("yes becomes on") << QByteArray("showInMenuBar=yes\n") << QByteArray("showInMenuBar=on\n")
                                        << QList<Key>{};
        QTest::newRow("another group changes")
            << QByteArray() << QByteArray("[Other]\nintervalMinutes=9\n") << QList<Key>{};
        QTest::newRow("5 becomes 15") << QByteArray("intervalMinutes=5\n") << QByteArray("intervalMinutes=15\n")
                                      << QList<Key>{Key::intervalMinutes};
        // The line of red is the same before and after, yet red is announced: 10 and 20 are
        // refused as a pair, so red goes from 20 to 50 and yellow from 100 to 80.
        QTest::newRow("yellow below red: both fall back to the defaults")
            << QByteArray("yellowGB=100\nredGB=20\n") << QByteArray("yellowGB=10\nredGB=20\n")
            << QList<Key>{Key::yellowGB, Key::redGB};
    }
    void aHandEditAnnouncesOnlyARealChange() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QList<Preferences::Key>, announced);
        writeFile("[General]\n" + before);
        Preferences store;
        QSignalSpy changed(&store, &Preferences::changed);
        // Of another size, so that the change is seen whatever the clock's resolution.
        writeFile("[General]\n" + after + "# edited " + QByteArray(before.size() + 1, 'x') + '\n');
        // The padding is one character longer than the whole old text, so the new file is the
        // larger one even when the row's new lines are shorter. It stands in a comment and adds no
        // key.
        store.refresh();
        QCOMPARE(keysOf(changed), announced);
    }

    // The two switches have opposite defaults. A word that is understood gives the same answer for
    // both, while one that is not gives true and false, so each row shows which of the two
    // happened.
    void switchesFromTheFile_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("showValueInTray"); // the default is true
        QTest::addColumn<bool>("didSetupLogin");   // absent reads false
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
        QFETCH(bool, showValueInTray);
        QFETCH(bool, didSetupLogin);
        // The same word goes into both lines.
        writeFile("[General]\nshowInMenuBar=" + stored + "\ndidSetupLogin=" + stored + '\n');
        Preferences store;
        QCOMPARE(store.showValueInTray(), showValueInTray);
        QCOMPARE(store.didSetupLogin(), didSetupLogin);
    }

    // Permission bits do not stop root: a folder in the file's place is what cannot be read here.
    void aFolderInPlaceOfTheFileIsUnreadableAndNeverReplaced() {
        // Makes a folder with the name of the file and another one inside it, so the place is
        // taken by something that is not empty.
        QVERIFY(QDir().mkpath(Preferences::defaultPath() + QStringLiteral("/inside")));
        Preferences store;
        QSignalSpy failed(&store, &Preferences::saveFailed);
        QVERIFY(!store.readable());
        QCOMPARE(store.yellowGB(), 80.0);
        // The failure comes back to the caller and is also sent as a signal. It names the error,
        // the path and a readable reason, so the caller need not look at errno.
        const std::optional<PreferenceSaveFailure> failure = store.setThresholds(99, 50).failure;
        QVERIFY(failure);
        QCOMPARE(failure->error, EISDIR);
        QCOMPARE(failure->path, Preferences::defaultPath());
        QCOMPARE(failure->reason, systemReason(EISDIR));
        // The failed save has left the folder and what is in it alone.
        QVERIFY(QFileInfo(Preferences::defaultPath() + QStringLiteral("/inside")).isDir());
        // Two thresholds in one call make one failed save, so one signal.
        QCOMPARE(failed.count(), 1);
        // The new value holds for this session all the same.
        QCOMPARE(store.yellowGB(), 99.0);
    }

    void aValueWhoseSaveFailedIsWrittenWithTheNextSave() {
        // An empty folder blocks the file this time, so that rmdir can clear the way later.
        QVERIFY(QDir().mkpath(Preferences::defaultPath()));
        Preferences store;
        QVERIFY(!store.setIntervalMinutes(30).saved());
        QVERIFY(!store.setShowValueInTray(false).saved());
        QCOMPARE(store.intervalMinutes(), 30.0);
        QCOMPARE(store.showValueInTray(), false);
        // Both values are in force but only in memory, and the store says so until a save
        // succeeds.
        QVERIFY(store.holdsUnsavedValues());
        QVERIFY(QDir().rmdir(Preferences::defaultPath()));
        // This sets a third key, and its save takes the two waiting values along: the file then
        // holds all three lines.
        QVERIFY(store.setDidSetupLogin(true).saved());
        QCOMPARE(fileText(), QByteArray("[General]\nintervalMinutes=30\nshowInMenuBar=false\ndidSetupLogin=true\n"));
        QVERIFY(!store.holdsUnsavedValues());
    }

    // Before a check the store tries once more, quietly, and says when all it holds is stored.
    void aValueWhoseSaveFailedIsWrittenAtARefreshOnceItCanBe() {
        QVERIFY(QDir().mkpath(Preferences::defaultPath()));
        Preferences store;
        QSignalSpy stored(&store, &Preferences::stored);
        QSignalSpy failed(&store, &Preferences::saveFailed);
        QVERIFY(!store.setDidSetupLogin(true).saved());
        QCOMPARE(failed.count(), 1);
        // The folder is still in the way, so this try fails too, but without a second saveFailed
        // signal: the count stays at 1.
        store.refresh();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(stored.count(), 0);
        QVERIFY(QDir().rmdir(Preferences::defaultPath()));
        // With the folder gone, the refresh writes the waiting value without any setter being
        // called, and sends stored once.
        store.refresh();
        QCOMPARE(stored.count(), 1);
        QCOMPARE(fileText(), QByteArray("[General]\ndidSetupLogin=true\n"));
        QCOMPARE(failed.count(), 1);
    }

    void aByteOrderMarkIsSkipped_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("yellow");
        QTest::addColumn<double>("red");
        QTest::addColumn<QByteArray>("saved"); // with yellowGB set to 130, red kept
        // The mark must not become part of the key's name, or yellow would read as 80. In these
        // literals a hex escape takes in every hex digit after it, so text that starts with a to f
        // or a digit right after the mark would need a literal of its own.
        QTest::newRow("before the first key") << QByteArray("\xEF\xBB\xBFyellowGB=120\nredGB=60\n") << 120.0 << 60.0
                                              << QByteArray("\xEF\xBB\xBFyellowGB=130\nredGB=60\n");
        // The header must be recognised behind the mark. Otherwise the redGB=1 of [Other] would
        // count as a key above the first group, and red would read as 1 instead of 50.
        QTest::newRow("before a group header")
            << QByteArray("\xEF\xBB\xBF[Other]\nredGB=1\n") << 80.0 << 50.0
            << QByteArray("\xEF\xBB\xBF[Other]\nredGB=1\n\n[General]\nyellowGB=130\nredGB=50\n");
        // The file has no line for red, yet the save adds redGB=50: setThresholds stores both
        // values, also one that equals its default.
        QTest::newRow("before [General]") << QByteArray("\xEF\xBB\xBF[General]\nyellowGB=90\n") << 90.0 << 50.0
                                          << QByteArray("\xEF\xBB\xBF[General]\nyellowGB=130\nredGB=50\n");
    }
    void aByteOrderMarkIsSkipped() {
        QFETCH(QByteArray, text);
        QFETCH(double, yellow);
        QFETCH(double, red);
        QFETCH(QByteArray, saved);
        writeFile(text);
        Preferences store;
        QCOMPARE(store.yellowGB(), yellow);
        QCOMPARE(store.redGB(), red);
        // A save keeps the mark and changes the key's own line.
        QVERIFY(store.setThresholds(130, red).saved());
        QCOMPARE(fileText(), saved);
    }

    // A file this large is no preference file: it is not read (a huge one would hold up the
    // launch), its values are the defaults, and it is never replaced.
    void aFileAboveOneMebibyteIsUnreadableAndNeverReplaced_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("readable");
        // 1024 * 1024 is 1,048,576 bytes, and the limit itself is still read; 1,048,577 is the
        // first size refused.
        QTest::newRow("exactly one mebibyte is read") << qint64(1024 * 1024) << true;
        QTest::newRow("one byte more is not") << qint64(1024 * 1024 + 1) << false;
        QTest::newRow("fifty megabytes are not") << qint64(50'000'000) << false;
    }
    void aFileAboveOneMebibyteIsUnreadableAndNeverReplaced() {
        QFETCH(qint64, size);
        QFETCH(bool, readable);
        // The value stands before the long comment, so a store that read only the beginning of the
        // file would give 120 and be caught.
        QByteArray text = "[General]\nyellowGB=120\n#";
        // Fills up to the exact size: the beginning has 24 bytes and the line feed takes one, so a
        // mebibyte needs 1,048,551 times x. The run continues the comment opened by the # and adds
        // no key.
        text += QByteArray(size - text.size() - 1, 'x') + '\n';
        writeFile(text);
        Preferences store;
        QCOMPARE(store.readable(), readable);
        QCOMPARE(store.yellowGB(), readable ? 120.0 : 80.0);
        // Yellow is handed back as it is in force, 120 or 80, and 40 lies below either, so the
        // pair is valid in every row and only the size decides whether the save succeeds.
        const std::optional<PreferenceSaveFailure> failure = store.setThresholds(store.yellowGB(), 40).failure;
        QCOMPARE(failure.has_value(), !readable);
        if (!readable) {
            // The error tells a file that is too large from the folder case above, which gives
            // EISDIR.
            QCOMPARE(failure->error, EFBIG);
            QCOMPARE(fileText(), text);
            QCOMPARE(store.redGB(), 40.0); // held for the session
        }
    }
};

// The store needs no window, so the tests run with a core application and without a display.
QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
