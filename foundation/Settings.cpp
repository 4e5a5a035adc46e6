#include "Settings.h"

#include <QStandardPaths>
#include <QVariantMap>

namespace Settings {
namespace {

const QString kYellow = QStringLiteral("yellowGB");
const QString kRed = QStringLiteral("redGB");
const QString kInterval = QStringLiteral("intervalMinutes");
const QString kShowValue = QStringLiteral("showInMenuBar");

QVariantMap& registered() {
    static QVariantMap map;
    return map;
}

// Picks up edits made from outside since the last read.
QVariant read(const QString& key) {
    QSettings& store = defaults();
    store.sync();
    const QVariant value = store.value(key);
    return value.isValid() ? value : registered().value(key);
}

void write(const QString& key, const QVariant& value) {
    QSettings& store = defaults();
    store.setValue(key, value);
    store.sync();
}

} // namespace

QString filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/halvory/halvory.conf");
}

QSettings& defaults() {
    static QSettings store(filePath(), QSettings::IniFormat);
    return store;
}

void registerDefaults() {
    QVariantMap& map = registered();
    map.insert(kYellow, 80.0);
    map.insert(kRed, 50.0);
    map.insert(kInterval, 5.0);
    map.insert(kShowValue, true);
}

double yellowGB() {
    return read(kYellow).toDouble();
}
void setYellowGB(double value) {
    write(kYellow, value);
}
double redGB() {
    return read(kRed).toDouble();
}
void setRedGB(double value) {
    write(kRed, value);
}
double intervalMinutes() {
    return read(kInterval).toDouble();
}
void setIntervalMinutes(double value) {
    write(kInterval, value);
}
bool showInMenuBar() {
    return read(kShowValue).toBool();
}
void setShowInMenuBar(bool value) {
    write(kShowValue, value);
}

bool boolForKey(const QString& key) {
    return read(key).toBool();
}
void setBool(const QString& key, bool value) {
    write(key, value);
}
QString stringForKey(const QString& key) {
    const QVariant value = read(key);
    return value.isValid() ? value.toString() : QString();
}

} // namespace Settings
