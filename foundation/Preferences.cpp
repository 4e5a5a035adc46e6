// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Preferences.h"

#include "DecimalNumber.h"
#include "Home.h"
#include "Log.h"
#include "PreferenceText.h"
#include "Thresholds.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QVariant>

#include <cerrno>
#include <charconv>
#include <cmath>

#include <sys/stat.h>

namespace {

using Key = Preferences::Key;

constexpr double kDefaultYellow = 80.0;
constexpr double kDefaultRed = 50.0;
constexpr double kDefaultInterval = 5.0;
constexpr bool kDefaultShowValue = true;

const Key kKeys[] = {Key::yellowGB,      Key::redGB,         Key::intervalMinutes,
                     Key::showInMenuBar, Key::didSetupLogin, Key::demo};

// The key as the file spells it: the enumerator's own name.
QByteArray nameOf(Key key) {
    return QByteArray(QMetaEnum::fromType<Key>().valueToKey(static_cast<int>(key)));
}

std::optional<double> number(const std::optional<QByteArray>& raw) {
    if (!raw)
        return std::nullopt;
    return readDecimalNumber(QString::fromUtf8(*raw));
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
    for (const Key key : kKeys)
        fileValues_ += readError_ == 0 ? preferenceValue(text, nameOf(key)) : std::nullopt;
}

void Preferences::refresh() {
    if (stampOfFile() != stamp_) {
        const QVariantList before{yellowGB(), redGB(), intervalMinutes(), showInMenuBar(), didSetupLogin(), demo()};
        load();
        // A key edited by hand since its save failed: the edit is the newer word.
        if (readError_ == 0)
            unsaved_.removeIf([this](const Unsaved& held) {
                return fileValues_.value(static_cast<qsizetype>(held.key)) != held.replaces;
            });
        const QVariantList after{yellowGB(), redGB(), intervalMinutes(), showInMenuBar(), didSetupLogin(), demo()};
        for (qsizetype i = 0; i < before.size(); ++i)
            // NaN never equals itself: an interval that reads as NaN is the default anyway.
            if (before[i] != after[i])
                emit changed(kKeys[i]);
    }
    if (!unsaved_.isEmpty() && !store())
        emit stored();
}

std::optional<QByteArray> Preferences::raw(Key key) const {
    for (const Unsaved& held : unsaved_)
        if (held.key == key)
            return held.value;
    return fileValues_.value(static_cast<qsizetype>(key));
}

// The pair in force: each value that cannot stand is its default, and so are both when red is
// not below yellow, which would switch the yellow warning off.
QPair<double, double> Preferences::thresholds() const {
    const std::optional<double> storedYellow = number(raw(Key::yellowGB));
    const std::optional<double> storedRed = number(raw(Key::redGB));
    const double yellow = storedYellow && thresholdUsable(*storedYellow) ? *storedYellow : kDefaultYellow;
    const double red = storedRed && thresholdUsable(*storedRed) ? *storedRed : kDefaultRed;
    if (red < yellow)
        return {yellow, red};
    return {kDefaultYellow, kDefaultRed};
}

double Preferences::yellowGB() const {
    return thresholds().first;
}

double Preferences::redGB() const {
    return thresholds().second;
}

double Preferences::intervalMinutes() const {
    const std::optional<double> value = number(raw(Key::intervalMinutes));
    return value && !std::isnan(*value) ? *value : kDefaultInterval;
}

bool Preferences::showInMenuBar() const {
    return switchValue(raw(Key::showInMenuBar)).value_or(kDefaultShowValue);
}

bool Preferences::didSetupLogin() const {
    return switchValue(raw(Key::didSetupLogin)).value_or(false);
}

QString Preferences::demo() const {
    const std::optional<QByteArray> value = raw(Key::demo);
    return value ? QString::fromUtf8(*value) : QString();
}

PreferenceSaveResult Preferences::setThresholds(double yellow, double red) {
    return set({{Key::yellowGB, numberText(yellow)}, {Key::redGB, numberText(red)}});
}

PreferenceSaveResult Preferences::setYellowGB(double value) {
    return set({{Key::yellowGB, numberText(value)}});
}

PreferenceSaveResult Preferences::setRedGB(double value) {
    return set({{Key::redGB, numberText(value)}});
}

PreferenceSaveResult Preferences::setIntervalMinutes(double value) {
    return set({{Key::intervalMinutes, numberText(value)}});
}

PreferenceSaveResult Preferences::setShowInMenuBar(bool value) {
    return set({{Key::showInMenuBar, switchText(value)}});
}

PreferenceSaveResult Preferences::setDidSetupLogin(bool value) {
    return set({{Key::didSetupLogin, switchText(value)}});
}

// Holds `changes` in memory, writes them with everything still held, then tells.
PreferenceSaveResult Preferences::set(const QList<QPair<Key, QByteArray>>& changes) {
    // What each change replaces is the file's value as it is now, hand edits not yet seen included:
    // this change is newer than they are.
    QByteArray text;
    const int readError = readBounded(path_, &text);
    for (const auto& [key, value] : changes) {
        const std::optional<QByteArray> replaces = readError == 0 || readError == ENOENT
                                                       ? preferenceValue(text, nameOf(key))
                                                       : fileValues_.value(static_cast<qsizetype>(key));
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
    const PreferenceSaveResult failure = store();
    for (const auto& change : changes)
        emit changed(change.first);
    if (failure)
        emit saveFailed(*failure);
    else
        emit stored();
    return failure;
}

// Writes every held value into the file as it stands now, in one whole write. A file that
// cannot be read is never replaced by one made without it.
PreferenceSaveResult Preferences::store() {
    const auto failed = [this](int error) -> PreferenceSaveResult {
        qCWarning(lcPreferences) << "cannot save" << path_ << systemReason(error);
        return PreferenceSaveFailure{path_, error, systemReason(error)};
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
    return std::nullopt;
}
