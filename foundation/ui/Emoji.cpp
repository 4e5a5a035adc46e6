// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Emoji.h"

#include <QChar>
#include <QFontMetrics>
#include <QList>

namespace {

bool isPictograph(char32_t c) {
    return QChar::category(c) == QChar::Symbol_Other;
}

// What may follow a pictograph inside one emoji: variation selectors, skin tones, the keycap
// mark and tag characters (subdivision flags).
bool isModifier(char32_t c) {
    return c == 0xFE0E || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 ||
           (c >= 0xE0020 && c <= 0xE007F);
}

constexpr char32_t kJoiner = 0x200D;

} // namespace

QString withDrawableEmoji(const QString& text, const QFont& font) {
    const QList<uint> chars = text.toUcs4();
    // The multi-font engine behind the metrics answers for the fallback fonts as well (fontconfig
    // offers every installed font as a fallback); Qt keeps what it looked up, so no cache of ours.
    const QFontMetrics metrics(font);
    QList<uint> kept;
    kept.reserve(chars.size());
    bool changed = false;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!isPictograph(chars[i])) {
            kept.append(chars[i]);
            continue;
        }
        bool drawable = metrics.inFontUcs4(chars[i]);
        qsizetype end = i + 1;
        while (end < chars.size()) {
            if (isModifier(chars[end])) {
                ++end;
            } else if (chars[end] == kJoiner && end + 1 < chars.size() && isPictograph(chars[end + 1])) {
                drawable = drawable && metrics.inFontUcs4(chars[end + 1]);
                end += 2;
            } else {
                break;
            }
        }
        if (drawable) {
            kept.append(chars.mid(i, end - i));
        } else {
            changed = true;
            if (end < chars.size() && chars[end] == U' ')
                ++end; // "🔴 Text" reads "Text"
            else if (end == chars.size() && !kept.isEmpty() && kept.last() == U' ')
                kept.removeLast(); // and "Text 🔴" reads "Text"
        }
        i = end - 1;
    }
    return changed ? QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()) : text;
}
