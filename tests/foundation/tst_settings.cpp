#include "Settings.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <limits>

// Each test run has its own XDG_CONFIG_HOME (see tests/CMakeLists.txt).
class TestSettings : public QObject {
    Q_OBJECT

    // What a fresh process would read: the file on disk, not this process's cache.
    static QVariant onDisk(const QString& key) {
        return QSettings(Settings::filePath(), QSettings::IniFormat).value(key);
    }

    static void writeFromOutside(const QString& key, const QVariant& value) {
        QSettings outside(Settings::filePath(), QSettings::IniFormat);
        outside.setValue(key, value);
        outside.sync();
    }

private slots:
    void initTestCase() {
        QFile::remove(Settings::filePath());
        Settings::registerDefaults();
    }

    void defaultsAnswerAnEmptyStoreAndAreNeverWritten() {
        QCOMPARE(Settings::yellowGB(), 80.0);
        QCOMPARE(Settings::redGB(), 50.0);
        QCOMPARE(Settings::intervalMinutes(), 5.0);
        QCOMPARE(Settings::showInMenuBar(), true);
        QVERIFY(!Settings::boolForKey(QStringLiteral("didSetupLogin")));
        QVERIFY(Settings::stringForKey(QStringLiteral("demo")).isNull());
        QVERIFY(!onDisk(QStringLiteral("yellowGB")).isValid());
        QVERIFY(!QFile::exists(Settings::filePath()) ||
                QSettings(Settings::filePath(), QSettings::IniFormat).allKeys().isEmpty());
    }

    void writesReachTheFileAtOnceAndExactly() {
        Settings::setYellowGB(12.5);
        Settings::setRedGB(0.1 + 0.2);
        Settings::setIntervalMinutes(80.0); // equal to a default elsewhere: still stored as a user value
        Settings::setShowInMenuBar(false);
        Settings::setBool(QStringLiteral("didSetupLogin"), true);
        QCOMPARE(Settings::yellowGB(), 12.5);
        QCOMPARE(Settings::redGB(), 0.1 + 0.2);
        QCOMPARE(onDisk(QStringLiteral("yellowGB")).toDouble(), 12.5);
        QCOMPARE(onDisk(QStringLiteral("redGB")).toDouble(), 0.1 + 0.2);
        QCOMPARE(onDisk(QStringLiteral("intervalMinutes")).toDouble(), 80.0);
        QCOMPARE(onDisk(QStringLiteral("showInMenuBar")).toBool(), false);
        QCOMPARE(onDisk(QStringLiteral("didSetupLogin")).toBool(), true);
    }

    void editsFromOutsideAreReadAfresh() {
        writeFromOutside(QStringLiteral("yellowGB"), 123.0);
        writeFromOutside(QStringLiteral("demo"), QStringLiteral("menu"));
        QCOMPARE(Settings::yellowGB(), 123.0);
        QCOMPARE(Settings::stringForKey(QStringLiteral("demo")), QStringLiteral("menu"));
    }

    void wrongTypesAreConvertedNotFatal_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("text reads as zero") << "viel" << 0.0;
        QTest::newRow("a negative number is used as it is") << "-5" << -5.0;
        QTest::newRow("a huge number is used as it is") << "1e308" << 1e308;
        QTest::newRow("an empty value reads as zero") << "" << 0.0;
    }
    void wrongTypesAreConvertedNotFatal() {
        QFETCH(QString, stored);
        QFETCH(double, expected);
        writeFromOutside(QStringLiteral("redGB"), stored);
        QCOMPARE(Settings::redGB(), expected);
        writeFromOutside(QStringLiteral("showInMenuBar"), stored);
        Settings::showInMenuBar(); // whatever it answers, it answers
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
