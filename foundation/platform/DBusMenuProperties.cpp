// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DBusMenuProperties.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>

namespace {

// GDK's names of the keys whose Qt text is a symbol or differs in spelling.
QString gdkKeyName(Qt::Key key) {
    // Built once, on the first call, and looked up by the bare key, since chordNames passes the
    // modifiers separately. Key_Return and Key_Enter are two keys to Qt, the latter on the keypad,
    // hence "Return" and "KP_Enter".
    static const QHash<int, QString> names{
        {Qt::Key_Comma, QStringLiteral("comma")},
        {Qt::Key_Period, QStringLiteral("period")},
        {Qt::Key_Plus, QStringLiteral("plus")},
        {Qt::Key_Minus, QStringLiteral("minus")},
        {Qt::Key_Equal, QStringLiteral("equal")},
        {Qt::Key_Slash, QStringLiteral("slash")},
        {Qt::Key_Backslash, QStringLiteral("backslash")},
        {Qt::Key_Semicolon, QStringLiteral("semicolon")},
        {Qt::Key_Colon, QStringLiteral("colon")},
        {Qt::Key_Apostrophe, QStringLiteral("apostrophe")},
        {Qt::Key_QuoteLeft, QStringLiteral("grave")},
        {Qt::Key_BracketLeft, QStringLiteral("bracketleft")},
        {Qt::Key_BracketRight, QStringLiteral("bracketright")},
        {Qt::Key_Less, QStringLiteral("less")},
        {Qt::Key_Greater, QStringLiteral("greater")},
        {Qt::Key_Question, QStringLiteral("question")},
        {Qt::Key_Exclam, QStringLiteral("exclam")},
        {Qt::Key_Asterisk, QStringLiteral("asterisk")},
        {Qt::Key_Underscore, QStringLiteral("underscore")},
        {Qt::Key_NumberSign, QStringLiteral("numbersign")},
        {Qt::Key_Space, QStringLiteral("space")},
        {Qt::Key_Return, QStringLiteral("Return")},
        {Qt::Key_Enter, QStringLiteral("KP_Enter")},
        {Qt::Key_Escape, QStringLiteral("Escape")},
        {Qt::Key_Tab, QStringLiteral("Tab")},
        {Qt::Key_Backspace, QStringLiteral("BackSpace")},
        {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Insert, QStringLiteral("Insert")},
        {Qt::Key_Home, QStringLiteral("Home")},
        {Qt::Key_End, QStringLiteral("End")},
        {Qt::Key_PageUp, QStringLiteral("Page_Up")},
        {Qt::Key_PageDown, QStringLiteral("Page_Down")},
        {Qt::Key_Left, QStringLiteral("Left")},
        {Qt::Key_Right, QStringLiteral("Right")},
        {Qt::Key_Up, QStringLiteral("Up")},
        {Qt::Key_Down, QStringLiteral("Down")},
    };
    // The table goes first because Qt's own text would differ: Key_PageUp reads "PgUp" there and
    // Key_Comma reads ",".
    if (const auto found = names.constFind(key); found != names.constEnd())
        return *found;
    // Letters, digits and F1 … F35 read the same in both; anything else as Qt names it.
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

// Modifiers come in a fixed order and the key last, so Ctrl+Shift+, gives "Control", "Shift",
// "comma". Modifiers other than these four, such as the keypad flag, add no name.
QStringList chordNames(QKeyCombination chord) {
    QStringList names;
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("Control");
    if (modifiers & Qt::AltModifier)
        names << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier)
        names << QStringLiteral("Super");
    names << gdkKeyName(chord.key());
    return names;
}

} // namespace

// One pass over the text: "Save_as && &Quit" becomes "Save__as & _Quit".
QString dbusMenuLabel(const QString& text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&')) {
            // The pair is tested before the single "&", and the length before the next character
            // is read.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                // Skips the second "&", which would otherwise be taken for a mnemonic of its own.
                ++i;
            } else if (i + 1 < text.size()) {
                // Only the marker is written here; the next pass adds the letter. A lone "&" at
                // the end has no letter to mark and is dropped.
                label += QLatin1Char('_');
            }
        } else {
            label += c;
        }
    }
    return label;
}

// Ctrl+K, Ctrl+C gives two lists, ("Control", "K") and ("Control", "C"); an empty sequence gives
// an empty list.
DBusMenuShortcut dbusMenuShortcut(const QKeySequence& keys) {
    DBusMenuShortcut shortcut;
    for (int i = 0; i < keys.count(); ++i)
        shortcut << chordNames(keys[i]);
    return shortcut;
}

// `action` is dereferenced unchecked, so it must not be null.
QVariantMap dbusMenuProperties(const QAction* action) {
    QVariantMap properties;
    if (!action->isEnabled())
        properties.insert(QStringLiteral("enabled"), false);
    if (!action->isVisible())
        properties.insert(QStringLiteral("visible"), false);
    // Tested after enabled and visible, so a hidden separator is still reported as hidden; the
    // early return keeps label, toggle and shortcut off it.
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
    if (action->isCheckable()) {
        // A checkable action without a group, or in a non-exclusive one, is a checkmark.
        const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
        properties.insert(QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        // Sent even when 0: the protocol's default is -1, neither on nor off, so an unchecked row
        // has to say so.
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    // Tells the host that this row has rows below it to ask for.
    if (action->menu())
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    // shortcut() is the action's primary one; alternatives are not sent. The nested list can only
    // be marshalled once its type is registered with QtDBus.
    if (!action->shortcut().isEmpty())
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(dbusMenuShortcut(action->shortcut())));
    return properties;
}
