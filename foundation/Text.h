// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <variant>

// One argument of a localised text: a text for "%@" or a whole number for "%d".
class TextArg {
public:
    TextArg(const QString& text) : value_(text) {}
    TextArg(const char* text) : value_(QString::fromUtf8(text)) {}
    TextArg(int number) : value_(static_cast<qint64>(number)) {}
    TextArg(long number) : value_(static_cast<qint64>(number)) {}
    TextArg(long long number) : value_(static_cast<qint64>(number)) {}

    const std::variant<QString, qint64>& value() const { return value_; }

private:
    std::variant<QString, qint64> value_;
};

// Fills the printf-style placeholders "%@" (text) and "%d" (integer), also in their positional
// forms "%1$@" / "%2$d", and "%%". A placeholder without an argument becomes empty and a
// mismatched type is rendered as what it holds, so a faulty translation can never read past
// the arguments.
QString formatText(const QString& pattern, std::span<const TextArg> args, const QLocale& locale);

// The one locale of all texts and number formatting, chosen once from the shipped localisations
// and the user's language order; digit grouping is off.
const QLocale& appLocale();

// A looked-up text. It converts to the text unchanged (percent signs untouched); calling it with
// arguments formats it with appLocale().
class LocalizedText {
public:
    explicit LocalizedText(QString text) : text_(std::move(text)) {}

    operator QString() const { return text_; }
    const QString& text() const { return text_; }

    template <typename... Args> QString operator()(const Args&... args) const {
        const TextArg list[] = {TextArg(args)...};
        return formatText(text_, list, appLocale());
    }

private:
    QString text_;
};

// Looks a German source text up in the string table; the key itself when there is no entry.
// Written L("Frei: %@ von %@")(free, total) when the text has placeholders.
LocalizedText L(const char* key);

// The localisations the binary carries: the source language "de" first, then every translation.
QStringList availableLocalizations();

// The first of `available` that the user's languages ask for, else "de".
QString preferredLocalization(const QStringList& userLanguages, const QStringList& available);
