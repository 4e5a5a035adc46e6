#pragma once

#include <QString>

#include <optional>

// The program's preferences, kept in $XDG_CONFIG_HOME/halvory/halvory.conf (~/.config/... of the
// one home folder, Home.h). The file is for hand edits too: every read goes to it afresh, and a
// write changes the line of its key alone and replaces the file whole or not at all. A value
// whose save failed still holds, in memory, for the rest of the session; the next save that
// succeeds writes it too. Registered defaults live in memory only. Main thread only.
namespace Settings {

// Why a value could not be saved: the file, the errno and the system's words for it.
struct SaveFailure {
    QString path;
    int error = 0;
    QString reason;
};
// Nothing when the value was saved.
using SaveResult = std::optional<SaveFailure>;

QString filePath();

// Registers the defaults of the four preferences (never written to disk).
void registerDefaults();

// False when the file exists but cannot be read (a folder, no permission): its values are then
// unknown, and the program must not act as if the keys were absent.
bool readable();

// What the file holds is used only where it makes sense; the file itself is left as written.
// A threshold that is no finite positive number, and a pair whose red is not below its yellow,
// count as their defaults; an interval that is no number counts as 5 minutes. Decimal commas
// read as points. A switch reads true/false, 1/0, yes/no, on/off.
double yellowGB();
SaveResult setYellowGB(double value);
double redGB();
SaveResult setRedGB(double value);
// Both thresholds in one write: either both reach the file or neither does.
SaveResult setThresholds(double yellow, double red);
double intervalMinutes();
SaveResult setIntervalMinutes(double value);
bool showInMenuBar();
SaveResult setShowInMenuBar(bool value);

// Keys without a registered default: absent reads false / no text.
bool boolForKey(const QString& key);
SaveResult setBool(const QString& key, bool value);
QString stringForKey(const QString& key);

// Forgets the values held in memory after failed saves (for tests that start afresh).
void discardUnsavedValues();

} // namespace Settings
