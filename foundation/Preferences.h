// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PreferenceKey.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

#include <sys/types.h>

// Why a value could not be saved: the file, the errno and the system's words for it.
struct PreferenceSaveFailure {
    QString path;
    int error = 0;
    QString reason;
};
// What became of a setter's value on disk: saved, or the failure (which saveFailed tells too).
struct PreferenceSaveResult {
    std::optional<PreferenceSaveFailure> failure;
    [[nodiscard]] bool saved() const { return !failure.has_value(); }
};

// The program's preferences, kept in an INI file that is for hand edits too
// ($XDG_CONFIG_HOME/halvory/halvory.conf unless a test names another). The file is read at
// construction and again by refresh() when it changed on disk; getters answer from memory. A
// write changes the line of its key alone and replaces the file whole or not at all. A value
// whose save failed still holds, in memory, and the next save that succeeds writes it too, unless
// the file says something newer first: see refresh(). A file larger than kLargestFile is not read
// and never replaced. Each key's name, type, default and range is its row in PreferenceTable.cpp.
// Main thread only.
class Preferences : public QObject {
    Q_OBJECT
public:
    using Key = PreferenceKeys::Key;

    static constexpr qint64 kLargestFile = 1024 * 1024;

    // The file at `path`; empty: the user's own (defaultPath()).
    explicit Preferences(QString path = QString(), QObject* parent = nullptr);

    static QString defaultPath();
    QString filePath() const { return path_; }

    // False when the file exists but cannot be read (a folder, no permission, too large): its
    // values are then unknown, and the program must not act as if the keys were absent.
    bool readable() const { return readError_ == 0; }

    // What the file holds is used only where it makes sense; the file itself is left as written.
    // A threshold that cannot stand (Thresholds.h) counts as its default, and so does a pair
    // whose red is not below its yellow; an interval that is no number counts as 5 minutes, one
    // outside 1 to 1440 minutes as the nearer end. Decimal commas read as points. A switch reads
    // true/false, 1/0, yes/no, on/off.
    double yellowGB() const;
    double redGB() const;
    double intervalMinutes() const;
    bool showValueInTray() const;
    bool didSetupLogin() const;
    // The demonstration a screenshot run asks for ("menu", "thresholds"); empty for none.
    QString demo() const;

    // Each setter takes effect at once, announces each key whose value in force changed, then
    // tells of a failed save.
    PreferenceSaveResult setThresholds(double yellow, double red); // both reach the file or neither
    PreferenceSaveResult setIntervalMinutes(double value);
    PreferenceSaveResult setShowValueInTray(bool value);
    PreferenceSaveResult setDidSetupLogin(bool value);

    // Whether a value is held in memory because its save failed.
    bool holdsUnsavedValues() const { return !unsaved_.isEmpty(); }

public slots:
    // Before each check: reads the file again when it changed on disk (another inode, size, or
    // modification or change time), then tries once more to write what a failed save left in
    // memory. Quiet: a failure here was told when it first happened.
    //
    // The newer word wins, key by key: a value held after a failed save gives way to the file's
    // when the file's value of that key is no longer the one the save meant to replace (the user
    // edited it by hand since); it is kept, and retried, while the file's value of its key stays
    // as it was, whatever else changed in the file.
    void refresh();

signals:
    // A key's value in force changed, by a setter or a hand edit; never for the same value again.
    void changed(Preferences::Key key);
    // Everything held in memory is now in the file.
    void stored();
    // A setter's save failed.
    void saveFailed(const PreferenceSaveFailure& failure);

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    // A value in force, of its row's type.
    using Value = std::variant<double, bool, QString>;

    Stamp stampOfFile() const;
    void load();
    std::optional<QByteArray> raw(Key key) const;
    double numberAlone(Key key) const;
    double number(Key key) const;
    bool switchOn(Key key) const;
    QString text(Key key) const;
    QList<Value> valuesInForce() const;
    void announceChanges(const QList<Value>& before);
    PreferenceSaveResult set(const QList<QPair<Key, Value>>& changes);
    PreferenceSaveResult store();

    QString path_;
    Stamp stamp_;
    int readError_ = 0;
    QList<std::optional<QByteArray>> fileValues_; // by Key, as the file last read holds them
    // A value held after a failed save, and the file's value of its key that it was to replace.
    struct Unsaved {
        Key key;
        QByteArray value;
        std::optional<QByteArray> replaces;
    };
    QList<Unsaved> unsaved_; // in the order first set
};

Q_DECLARE_METATYPE(PreferenceSaveFailure)
