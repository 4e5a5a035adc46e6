#include "Settings.h"

#include "Home.h"
#include "PreferenceText.h"
#include "WholeFile.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Settings {
namespace {

const QByteArray kYellow = "yellowGB";
const QByteArray kRed = "redGB";
const QByteArray kInterval = "intervalMinutes";
const QByteArray kShowValue = "showInMenuBar";

constexpr double kDefaultYellow = 80.0;
constexpr double kDefaultRed = 50.0;
constexpr double kDefaultInterval = 5.0;
constexpr bool kDefaultShowValue = true;

// Values whose save failed, as they would stand in the file, in the order they were first set.
QList<QPair<QByteArray, QByteArray>>& unsaved() {
    static QList<QPair<QByteArray, QByteArray>> values;
    return values;
}

void holdUnsaved(const QByteArray& key, const QByteArray& value) {
    for (auto& [heldKey, heldValue] : unsaved())
        if (heldKey == key) {
            heldValue = value;
            return;
        }
    unsaved().append({key, value});
}

struct FileText {
    QByteArray text;
    int error = 0; // 0 also when the file is absent
};

FileText readFile() {
    FileText file;
    const int error = readWholeFile(filePath(), &file.text);
    file.error = error == ENOENT ? 0 : error;
    return file;
}

std::optional<QByteArray> rawValue(const FileText& file, const QByteArray& key) {
    for (const auto& [heldKey, heldValue] : unsaved())
        if (heldKey == key)
            return heldValue;
    return preferenceValue(file.text, key);
}

locale_t posixLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// A number as people write it: a decimal comma counts as a point, blanks around it are ignored,
// the rest must be one number for strtod in the POSIX locale.
std::optional<double> number(const std::optional<QByteArray>& raw) {
    if (!raw)
        return std::nullopt;
    QByteArray text = raw->trimmed();
    text.replace(',', '.');
    if (text.isEmpty())
        return std::nullopt;
    char* stop = nullptr;
    const double value = strtod_l(text.constData(), &stop, posixLocale());
    if (stop != text.constData() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> switchValue(const std::optional<QByteArray>& raw) {
    if (!raw)
        return std::nullopt;
    const QByteArray word = raw->trimmed().toLower();
    if (word == "true" || word == "1" || word == "yes" || word == "on")
        return true;
    if (word == "false" || word == "0" || word == "no" || word == "off")
        return false;
    return std::nullopt;
}

double threshold(const FileText& file, const QByteArray& key, double fallback) {
    const std::optional<double> value = number(rawValue(file, key));
    return value && std::isfinite(*value) && *value > 0 ? *value : fallback;
}

// The pair in force: each value that makes no sense is its default, and so are both when red is
// not below yellow, which would switch the yellow warning off.
QPair<double, double> thresholds() {
    const FileText file = readFile();
    const double yellow = threshold(file, kYellow, kDefaultYellow);
    const double red = threshold(file, kRed, kDefaultRed);
    if (red < yellow)
        return {yellow, red};
    return {kDefaultYellow, kDefaultRed};
}

// The shortest text that reads back as exactly this double.
QByteArray numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray switchText(bool value) {
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

SaveResult failed(const QString& path, int error) {
    return SaveFailure{path, error, systemReason(error)};
}

// Sets `changes` and every value still held from a failed save, in one whole write.
SaveResult store(const QList<QPair<QByteArray, QByteArray>>& changes) {
    for (const auto& [key, value] : changes)
        holdUnsaved(key, value);
    const QString path = filePath();
    if (path.isEmpty())
        return failed(path, ENOENT);
    QByteArray text;
    int error = readWholeFile(path, &text);
    // A file that cannot be read is never replaced by one made without it.
    if (error != 0 && error != ENOENT)
        return failed(path, error);
    QByteArray next = text;
    for (const auto& [key, value] : unsaved())
        next = withPreferenceValue(next, key, value);
    if (error == ENOENT || next != text) {
        error = makeFolders(QFileInfo(path).path());
        if (error == 0)
            error = replaceFileWhole(path, next);
        if (error != 0)
            return failed(path, error);
    }
    unsaved().clear();
    return std::nullopt;
}

SaveResult store(const QByteArray& key, const QByteArray& value) {
    return store({{key, value}});
}

} // namespace

QString filePath() {
    const QString config = configHome();
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/halvory/halvory.conf");
}

void registerDefaults() {
    // The defaults are constants of this file; reads answer them for absent and senseless values.
}

bool readable() {
    return readFile().error == 0;
}

double yellowGB() {
    return thresholds().first;
}
SaveResult setYellowGB(double value) {
    return store(kYellow, numberText(value));
}
double redGB() {
    return thresholds().second;
}
SaveResult setRedGB(double value) {
    return store(kRed, numberText(value));
}
SaveResult setThresholds(double yellow, double red) {
    return store({{kYellow, numberText(yellow)}, {kRed, numberText(red)}});
}
double intervalMinutes() {
    const std::optional<double> value = number(rawValue(readFile(), kInterval));
    return value && !std::isnan(*value) ? *value : kDefaultInterval;
}
SaveResult setIntervalMinutes(double value) {
    return store(kInterval, numberText(value));
}
bool showInMenuBar() {
    return switchValue(rawValue(readFile(), kShowValue)).value_or(kDefaultShowValue);
}
SaveResult setShowInMenuBar(bool value) {
    return store(kShowValue, switchText(value));
}

bool boolForKey(const QString& key) {
    return switchValue(rawValue(readFile(), key.toUtf8())).value_or(false);
}
SaveResult setBool(const QString& key, bool value) {
    return store(key.toUtf8(), switchText(value));
}
QString stringForKey(const QString& key) {
    const std::optional<QByteArray> value = rawValue(readFile(), key.toUtf8());
    return value ? QString::fromUtf8(*value) : QString();
}

void discardUnsavedValues() {
    unsaved().clear();
}

} // namespace Settings
