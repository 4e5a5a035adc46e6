#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The program's preferences, kept in ~/.config/halvory/halvory.conf ($XDG_CONFIG_HOME honoured).
// Every read goes to the store afresh, every write is synced at once; registered defaults live
// in memory only. Main thread only.
namespace Settings {

QSettings& defaults();
QString filePath();

// Registers the defaults of the four preferences (never written to disk).
void registerDefaults();

double yellowGB();
void setYellowGB(double value);
double redGB();
void setRedGB(double value);
double intervalMinutes();
void setIntervalMinutes(double value);
bool showInMenuBar();
void setShowInMenuBar(bool value);

// Keys without a registered default: absent reads false / no text.
bool boolForKey(const QString& key);
void setBool(const QString& key, bool value);
QString stringForKey(const QString& key);

} // namespace Settings
