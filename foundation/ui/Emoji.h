// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QString>

// `text` as our own widgets show it: each emoji (with its variation selectors, skin tones and
// joined parts) that no installed font can draw is left out, together with the space after it,
// rather than drawn as an empty box. Asks the font machinery that draws the text: `font` and the
// fallback fonts it reaches. Main thread only.
QString withDrawableEmoji(const QString& text, const QFont& font = QFont());
