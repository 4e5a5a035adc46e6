// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include "GrowthCommand.h"
#include "StatusCommand.h"
#include "Text.h"

#include <QCommandLineParser>

namespace {

// Turns the argument list into a CommandLineOutcome and prints nothing itself: text and exit code
// travel back to the caller, the text as bytes. readCommandLine() registers the known options,
// parses, rejects bad combinations, and then answers the first match in the order help, version,
// status, growth. Each usage error goes through one lambda, which puts commandLineHelp() below the
// problem. With none of those four options the untouched defaults come back, which ask for the
// tray program to run.
const QString kProgram = QStringLiteral("halvory");

// Options QGuiApplication and QApplication take themselves: with a value, then without.
const char* const kToolkitOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "qmljsdebugger"};
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

struct OptionRow {
    QString names;
    QString description;
};

// The unknown option `name` as the user wrote it ("-x", "--bogus"), without a value.
QString asWritten(const QString& name, const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        // The part before the first "=" is compared without its dashes: for "--bogus=3" the option
        // is "--bogus", which matches the name "bogus".
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option.startsWith(QLatin1Char('-')) &&
            QStringView(option).mid(option.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return option;
    }
    // Reached when no argument spells the name this way; two dashes are then assumed.
    return QStringLiteral("--") + name;
}

} // namespace

QString commandLineHelp() {
    const OptionRow rows[] = {
        {QStringLiteral("-h, --help"), L("Diese Hilfe zeigen und beenden.")},
        {QStringLiteral("-v, --version"), L("Die Version zeigen und beenden.")},
        {QStringLiteral("--status"), L("Den freien Speicher und die Prognose als eine Zeile ausgeben.")},
        {QStringLiteral("--status --json"), L("Dasselbe als JSON, etwa für ein Waybar-Modul.")},
        {QStringLiteral("--growth"), L("Die Ordner jetzt messen und ausgeben, welche am stärksten gewachsen sind.")},
        {QStringLiteral("--growth --json"), L("Dasselbe als JSON.")}};
    // The longest names have 15 characters ("--growth --json"), so each is padded to 17 and the
    // descriptions line up; "--status", with 8, gets 9 blanks.
    qsizetype width = 0;
    for (const OptionRow& row : rows)
        width = std::max(width, row.names.size());
    QString text = L("Aufruf: %@ [Optionen]")(kProgram) + QLatin1Char('\n');
    text += L("Zeigt im Infobereich, wie viel Platz auf dem Startvolume frei ist, und warnt, bevor er knapp wird.") +
            QLatin1String("\n\n");
    text += L("Optionen:") + QLatin1Char('\n');
    for (const OptionRow& row : rows)
        text += QLatin1String("  ") + row.names.leftJustified(width + 2) + row.description + QLatin1Char('\n');
    return text;
}

CommandLineOutcome readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-display :0" is one option as Qt reads it, not the letters d, i, s, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption status(QStringLiteral("status"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption growth(QStringLiteral("growth"));
    parser.addOption(status);
    parser.addOption(growth);
    parser.addOption(json);
    // The value name makes the parser take the next argument as the option's value. Without it,
    // "offscreen" in "-platform offscreen" would count as a positional argument and be refused
    // below.
    for (const char* name : kToolkitOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : kToolkitFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    CommandLineOutcome outcome;
    const auto usageError = [&](const QString& problem) {
        outcome.run = false;
        outcome.exitCode = 2;
        outcome.standardError =
            (kProgram + QStringLiteral(": ") + problem + QLatin1Char('\n') + commandLineHelp()).toLocal8Bit();
        return outcome;
    };
    // parse() reports a failure by returning false, where process() would print and end the
    // program. It expects the program's name first, so an empty list is replaced by one holding
    // just that.
    if (!parser.parse(arguments.isEmpty() ? QStringList{kProgram} : arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(L("Unbekannte Option „%@“.")(asWritten(unknown.first(), arguments)));
        // A value missing after an option that needs one, or one given to an option that takes none.
        return usageError(L("Ungültiger Aufruf."));
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(L("Unerwartetes Argument „%@“.")(parser.positionalArguments().first()));
    // Help and version are let through with --json, which then has no effect.
    if (parser.isSet(json) && !parser.isSet(status) && !parser.isSet(growth) && !parser.isSet(help) &&
        !parser.isSet(version))
        return usageError(L("„--json“ gilt nur zusammen mit „--status“ oder „--growth“."));
    // Checked before help is answered, so "--help --status --growth" is still a usage error.
    if (parser.isSet(status) && parser.isSet(growth))
        return usageError(L("„--status“ und „--growth“ gehen nicht zusammen."));
    if (parser.isSet(help)) {
        outcome.run = false;
        outcome.standardOutput = commandLineHelp().toLocal8Bit();
    } else if (parser.isSet(version)) {
        outcome.run = false;
        outcome.standardOutput =
            (kProgram + QLatin1Char(' ') + QStringLiteral(HALVORY_VERSION) + QLatin1Char('\n')).toLocal8Bit();
    } else if (parser.isSet(status)) {
        return runStatusCommand(parser.isSet(json));
    } else if (parser.isSet(growth)) {
        // The folders are measured inside this call, so readCommandLine() returns only after the
        // walk has ended.
        return runGrowthCommand(parser.isSet(json));
    }
    return outcome;
}
