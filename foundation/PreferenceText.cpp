// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PreferenceText.h"

#include <QList>

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

struct Line {
    qsizetype begin = 0; // first byte
    qsizetype end = 0;   // the byte after the line's text, before "\r\n" or "\n"
    qsizetype next = 0;  // the first byte of the next line
};

QList<Line> linesOf(const QByteArray& text) {
    QList<Line> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        Line line;
        line.begin = at;
        const qsizetype feed = text.indexOf('\n', at);
        line.next = feed < 0 ? text.size() : feed + 1;
        line.end = feed < 0 ? text.size() : feed;
        if (line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        lines += line;
        at = line.next;
    }
    return lines;
}

// What the lines of `text` are to the program: which belong to [General], which set which key.
struct Layout {
    QList<Line> lines;
    QList<bool> inGeneral;
    QList<QByteArray> keys; // empty for lines that set no key
    bool hasGeneralHeader = false;
};

Layout layoutOf(const QByteArray& text) {
    Layout layout;
    layout.lines = linesOf(text);
    // Editors that mark UTF-8 put a byte-order mark first; it belongs to no key and is kept.
    if (!layout.lines.isEmpty() && text.startsWith(kByteOrderMark))
        layout.lines.first().begin += kByteOrderMark.size();
    bool general = true;
    for (const Line& line : layout.lines) {
        const QByteArray content = text.mid(line.begin, line.end - line.begin).trimmed();
        QByteArray key;
        if (content.startsWith('[')) {
            const qsizetype close = content.indexOf(']');
            general = close > 0 && content.mid(1, close - 1).trimmed() == "General";
            layout.hasGeneralHeader = layout.hasGeneralHeader || general;
        } else if (!content.startsWith(';') && !content.startsWith('#')) {
            const qsizetype equals = content.indexOf('=');
            if (equals > 0)
                key = content.left(equals).trimmed();
        }
        layout.inGeneral += general;
        layout.keys += key;
    }
    return layout;
}

qsizetype lastLineOf(const Layout& layout, const QByteArray& key) {
    for (qsizetype i = layout.lines.size() - 1; i >= 0; --i)
        if (layout.inGeneral[i] && layout.keys[i] == key)
            return i;
    return -1;
}

} // namespace

std::optional<QByteArray> preferenceValue(const QByteArray& text, const QByteArray& key) {
    const Layout layout = layoutOf(text);
    const qsizetype index = lastLineOf(layout, key);
    if (index < 0)
        return std::nullopt;
    const Line& line = layout.lines[index];
    const QByteArray content = text.mid(line.begin, line.end - line.begin);
    QByteArray value = content.mid(content.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

QByteArray withPreferenceValue(const QByteArray& text, const QByteArray& key, const QByteArray& value) {
    const Layout layout = layoutOf(text);
    const qsizetype index = lastLineOf(layout, key);
    if (index >= 0) {
        // Keep "key = " as the user spaced it, and the line's ending.
        const Line& line = layout.lines[index];
        qsizetype valueStart = text.indexOf('=', line.begin) + 1;
        while (valueStart < line.end && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        return text.left(valueStart) + value + text.mid(line.end);
    }

    // After the last key of [General] (explicit group or the keys above the first group).
    qsizetype after = -1;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const bool header =
            text.mid(layout.lines[i].begin, layout.lines[i].end - layout.lines[i].begin).trimmed().startsWith('[');
        if (layout.inGeneral[i] && (!layout.keys[i].isEmpty() || header))
            after = i;
    }
    const QByteArray entry = key + '=' + value;
    if (after < 0) {
        if (text.isEmpty())
            return "[General]\n" + entry + '\n';
        QByteArray result = text;
        if (!result.endsWith('\n'))
            result += '\n';
        return result + "\n[General]\n" + entry + '\n';
    }
    const Line& line = layout.lines[after];
    const bool crlf = line.next - line.end == 2;
    const QByteArray feed = crlf ? QByteArray("\r\n") : QByteArray("\n");
    // The last line, without a line feed; a carriage return alone ends no line here, and the
    // entry after it would be read as part of that line.
    if (line.next == line.end || text[line.next - 1] != '\n')
        return text + feed + entry + feed;
    return text.left(line.next) + entry + feed + text.mid(line.next);
}
