// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Preferences.h"

#include "DecimalNumber.h"
#include "Home.h"
#include "Log.h"
#include "PreferenceTable.h"
#include "PreferenceText.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include <sys/stat.h>

namespace {

using Key = Preferences::Key;

qsizetype indexOf(Key key) {
    return static_cast<qsizetype>(key);
}

QByteArray nameOf(Key key) {
    return QByteArray(preferenceRow(key).name);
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

// The shortest text that reads back as exactly this double.
QByteArray numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray switchText(bool value) {
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

// A value as the file spells it, by its type.
struct FileText {
    QByteArray operator()(double value) const { return numberText(value); }
    QByteArray operator()(bool value) const { return switchText(value); }
    QByteArray operator()(const QString& value) const { return value.toUtf8(); }
};

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The file's text, read only up to the size a preference file can have; 0 also when absent.
int readBounded(const QString& path, QByteArray* text) {
    if (path.isEmpty())
        return ENOENT;
    const int error = readWholeFile(path, text, Preferences::kLargestFile + 1);
    if (error == 0 && text->size() > Preferences::kLargestFile) {
        text->clear();
        return EFBIG;
    }
    return error;
}

} // namespace

Preferences::Preferences(QString path, QObject* parent)
    : QObject(parent), path_(path.isEmpty() ? defaultPath() : std::move(path)) {
    qRegisterMetaType<PreferenceSaveFailure>();
    load();
}

QString Preferences::defaultPath() {
    const QString config = configHome();
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/halvory/halvory.conf");
}

Preferences::Stamp Preferences::stampOfFile() const {
    Stamp stamp;
    struct stat status {};
    if (path_.isEmpty() || ::stat(QFile::encodeName(path_).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    return stamp;
}

// Takes the stamp before the text: an edit in between is then seen at the next refresh.
void Preferences::load() {
    stamp_ = stampOfFile();
    QByteArray text;
    const int error = readBounded(path_, &text);
    readError_ = error == ENOENT ? 0 : error;
    if (readError_ != 0)
        qCWarning(lcPreferences) << "cannot read" << path_ << systemReason(readError_);
    fileValues_.clear();
    for (const PreferenceRow& row : preferenceRows())
        fileValues_ += readError_ == 0 ? rowValue(text, row) : std::nullopt;
}

void Preferences::refresh() {
    if (stampOfFile() != stamp_) {
        const QList<Value> before = valuesInForce();
        load();
        // A key edited by hand since its save failed: the edit is the newer word.
        if (readError_ == 0)
            unsaved_.removeIf(
                [this](const Unsaved& held) { return fileValues_.value(indexOf(held.key)) != held.replaces; });
        announceChanges(before);
    }
    if (!unsaved_.isEmpty() && store().saved())
        emit stored();
}

std::optional<QByteArray> Preferences::raw(Key key) const {
    for (const Unsaved& held : unsaved_)
        if (held.key == key)
            return held.value;
    return fileValues_.value(indexOf(key));
}

// The number of `key` by its own row: what is no number is the default, what lies outside the
// range is the default or the nearer end.
double Preferences::numberAlone(Key key) const {
    const NumberRule& rule = std::get<NumberRule>(preferenceRow(key).rule);
    const std::optional<QByteArray> stored = raw(key);
    const std::optional<double> value = stored ? readDecimalNumber(QString::fromUtf8(*stored)) : std::nullopt;
    if (!value || std::isnan(*value))
        return rule.fallback;
    if (*value >= rule.lowest && *value <= rule.highest)
        return *value;
    return rule.outside == OutOfRange::clamp ? std::clamp(*value, rule.lowest, rule.highest) : rule.fallback;
}

// The number in force: both of a pair are their defaults when the lower one is not below the
// other (a red not below yellow would switch the yellow warning off).
double Preferences::number(Key key) const {
    for (const PreferenceRow& lower : preferenceRows()) {
        const auto* rule = std::get_if<NumberRule>(&lower.rule);
        if (!rule || !rule->below || (lower.key != key && *rule->below != key))
            continue;
        if (!(numberAlone(lower.key) < numberAlone(*rule->below)))
            return std::get<NumberRule>(preferenceRow(key).rule).fallback;
    }
    return numberAlone(key);
}

bool Preferences::switchOn(Key key) const {
    return switchValue(raw(key)).value_or(std::get<SwitchRule>(preferenceRow(key).rule).fallback);
}

QString Preferences::text(Key key) const {
    const std::optional<QByteArray> value = raw(key);
    return value ? QString::fromUtf8(*value) : QString();
}

QList<Preferences::Value> Preferences::valuesInForce() const {
    QList<Value> values;
    for (const PreferenceRow& row : preferenceRows()) {
        if (std::holds_alternative<NumberRule>(row.rule))
            values += number(row.key);
        else if (std::holds_alternative<SwitchRule>(row.rule))
            values += switchOn(row.key);
        else
            values += text(row.key);
    }
    return values;
}

// Announces each key whose value in force differs from `before`, in the table's order.
void Preferences::announceChanges(const QList<Value>& before) {
    const QList<Value> after = valuesInForce();
    for (qsizetype i = 0; i < after.size(); ++i)
        if (before.value(i) != after[i])
            emit changed(preferenceRows()[i].key);
}

double Preferences::yellowGB() const {
    return number(Key::yellowGB);
}

double Preferences::redGB() const {
    return number(Key::redGB);
}

double Preferences::intervalMinutes() const {
    return number(Key::intervalMinutes);
}

bool Preferences::showValueInTray() const {
    return switchOn(Key::showValueInTray);
}

bool Preferences::didSetupLogin() const {
    return switchOn(Key::didSetupLogin);
}

QString Preferences::demo() const {
    return text(Key::demo);
}

PreferenceSaveResult Preferences::setThresholds(double yellow, double red) {
    return set({{Key::yellowGB, yellow}, {Key::redGB, red}});
}

PreferenceSaveResult Preferences::setIntervalMinutes(double value) {
    return set({{Key::intervalMinutes, value}});
}

PreferenceSaveResult Preferences::setShowValueInTray(bool value) {
    return set({{Key::showValueInTray, value}});
}

PreferenceSaveResult Preferences::setDidSetupLogin(bool value) {
    return set({{Key::didSetupLogin, value}});
}

// Holds `changes` in memory, writes them with everything still held, then tells.
PreferenceSaveResult Preferences::set(const QList<QPair<Key, Value>>& changes) {
    const QList<Value> before = valuesInForce();
    // What each change replaces is the file's value as it is now, hand edits not yet seen included:
    // this change is newer than they are.
    QByteArray text;
    const int readError = readBounded(path_, &text);
    for (const auto& [key, typed] : changes) {
        // A number for a NumberRule, a switch for a SwitchRule, a text for a TextRule.
        Q_ASSERT(typed.index() == preferenceRow(key).rule.index());
        const QByteArray value = std::visit(FileText{}, typed);
        const std::optional<QByteArray> replaces = readError == 0 || readError == ENOENT
                                                       ? rowValue(text, preferenceRow(key))
                                                       : fileValues_.value(indexOf(key));
        bool held = false;
        for (Unsaved& unsaved : unsaved_)
            if (unsaved.key == key) {
                unsaved.value = value;
                unsaved.replaces = replaces;
                held = true;
            }
        if (!held)
            unsaved_.append({key, value, replaces});
    }
    const PreferenceSaveResult result = store();
    announceChanges(before);
    if (result.failure)
        emit saveFailed(*result.failure);
    else
        emit stored();
    return result;
}

// Writes every held value into the file as it stands now, in one whole write. A file that
// cannot be read is never replaced by one made without it.
PreferenceSaveResult Preferences::store() {
    const auto failed = [this](int error) {
        qCWarning(lcPreferences) << "cannot save" << path_ << systemReason(error);
        return PreferenceSaveResult{PreferenceSaveFailure{path_, error, systemReason(error)}};
    };
    if (path_.isEmpty())
        return failed(ENOENT);
    QByteArray text;
    int error = readBounded(path_, &text);
    if (error != 0 && error != ENOENT)
        return failed(error);
    QByteArray next = text;
    for (const Unsaved& held : unsaved_)
        next = withPreferenceValue(next, nameOf(held.key), held.value);
    if (error == ENOENT || next != text) {
        error = makeFolders(QFileInfo(path_).path());
        if (error == 0)
            error = replaceFileWhole(path_, next);
        if (error != 0)
            return failed(error);
    }
    unsaved_.clear();
    // What is on disk now is what this object holds; a later hand edit is seen by its stamp.
    load();
    return {};
}
