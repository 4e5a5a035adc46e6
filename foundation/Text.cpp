// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Text.h"

#include <QDir>
#include <QTranslator>

#include <memory>

namespace {

// The argument's own type decides the output, not the conversion letter in the pattern: text given
// to "%d" still comes out as text.
QString renderArg(const TextArg& arg, const QLocale& locale) {
    if (const auto* text = std::get_if<QString>(&arg.value()))
        return *text;
    return locale.toString(std::get<qint64>(arg.value()));
}

// The translator of the chosen localisation; none for the source language.
const QTranslator* stringTable() {
    // Built once, on first use, and kept for the life of the process. It stays null for "de" or
    // when the resource does not load, and L() then returns its key.
    static const std::unique_ptr<QTranslator> table = [] {
        const QString language = appLocale().name().section(QLatin1Char('_'), 0, 0);
        auto translator = std::make_unique<QTranslator>();
        if (language == QLatin1String("de") || !translator->load(QStringLiteral(":/i18n/halvory_%1.qm").arg(language)))
            translator.reset();
        return translator;
    }();
    return table.get();
}

} // namespace

// One pass from left to right. Inserted arguments are not scanned again, so a "%" inside one is
// harmless.
QString formatText(const QString& pattern, std::span<const TextArg> args, const QLocale& locale) {
    QString out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        if (pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Plain placeholders take the arguments in turn. Numbered ones leave that count alone, so
        // in "%2$@ %@" the second placeholder still gets the first argument.
        std::size_t index = next;
        bool positional = false;
        qsizetype digitsEnd = j;
        while (digitsEnd < n && pattern[digitsEnd].isDigit() && digitsEnd - j < 4)
            ++digitsEnd;
        if (digitsEnd > j && digitsEnd < n && pattern[digitsEnd] == QLatin1Char('$')) {
            const int position = pattern.mid(j, digitsEnd - j).toInt();
            // Positions count from 1. Position 0 maps to an index past the end, so it inserts
            // nothing.
            index = position > 0 ? static_cast<std::size_t>(position - 1) : args.size();
            positional = true;
            j = digitsEnd + 1;
        }
        while (j < n && (pattern[j] == QLatin1Char('l') || pattern[j] == QLatin1Char('q') ||
                         pattern[j] == QLatin1Char('h') || pattern[j] == QLatin1Char('z')))
            ++j;
        const QChar conversion = j < n ? pattern[j] : QChar();
        if (conversion != QLatin1Char('@') && conversion != QLatin1Char('d') && conversion != QLatin1Char('i') &&
            conversion != QLatin1Char('u')) {
            // Only the "%" is copied here and the loop goes on with the next character, so "%5x"
            // comes out unchanged.
            out += c; // not a placeholder we know: keep it as written
            continue;
        }
        // A placeholder without an argument vanishes from the output.
        if (index < args.size())
            out += renderArg(args[index], locale);
        if (!positional)
            ++next;
        // The loop's own increment then steps past the conversion letter.
        i = j;
    }
    return out;
}

const QLocale& appLocale() {
    static const QLocale locale = [] {
        QLocale chosen(preferredLocalization(QLocale::system().uiLanguages(), availableLocalizations()));
        // Keeps numbers ungrouped: 12345 does not become "12.345" in German.
        chosen.setNumberOptions(QLocale::OmitGroupSeparator);
        return chosen;
    }();
    return locale;
}

LocalizedText L(const char* key) {
    if (const QTranslator* table = stringTable()) {
        // An empty translation counts as none, so the key itself is shown.
        const QString translated = table->translate(nullptr, key);
        if (!translated.isEmpty())
            return LocalizedText(translated);
    }
    return LocalizedText(QString::fromUtf8(key));
}

QStringList availableLocalizations() {
    // "de" has no file to be found by, because its texts are the keys.
    QStringList list{QStringLiteral("de")};
    const QStringList files = QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("halvory_*.qm")});
    for (const QString& file : files)
        list += file.mid(8, file.size() - 8 - 3);
    return list;
}

QString preferredLocalization(const QStringList& userLanguages, const QStringList& available) {
    // The user's order outranks that of the available list. "de-AT" is cut to "de" and so matches
    // "de".
    for (const QString& wanted : userLanguages) {
        const QString language = wanted.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        for (const QString& have : available)
            if (have.compare(wanted, Qt::CaseInsensitive) == 0 || have.compare(language, Qt::CaseInsensitive) == 0)
                return have;
    }
    return QStringLiteral("de");
}
