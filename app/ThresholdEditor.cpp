// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ThresholdEditor.h"

#include "DecimalNumber.h"
#include "Preferences.h"
#include "Text.h"
#include "ThresholdInput.h"
#include "ui/Alert.h"
#include "ui/Emoji.h"
#include "ui/FontScale.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>

namespace {

// The width a threshold field needs to show `text` whole: its frame and margins (what its size
// hint holds beside the room for 17 average characters) plus the text and the cursor.
int fieldWidthFor(const QLineEdit& field, const QString& text) {
    const QFontMetrics metrics = field.fontMetrics();
    const int chrome = field.sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    return chrome + metrics.horizontalAdvance(text) + 1;
}

} // namespace

ThresholdEditor::ThresholdEditor(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {}

void ThresholdEditor::edit() {
    Alert alert;
    alert.text = L("Schwellenwerte");
    alert.informativeText = L("Ab wie viel freiem Speicher (in GB) soll gewarnt werden?");
    alert.addButton(L("Sichern"), QDialogButtonBox::AcceptRole);
    alert.addButton(L("Abbrechen"), QDialogButtonBox::RejectRole);

    // The alert borrows the grid while it runs; it stays ours, and so do the fields in it.
    auto grid = std::make_unique<QWidget>();
    grid->setObjectName(QStringLiteral("thresholdGrid"));
    auto* yellowField = new QLineEdit(formatThreshold(preferences_.yellowGB()));
    yellowField->setObjectName(QStringLiteral("yellowField"));
    auto* redField = new QLineEdit(formatThreshold(preferences_.redGB()));
    redField->setObjectName(QStringLiteral("redField"));

    auto* layout = new QGridLayout(grid.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(withDrawableEmoji(L("🟡 Gelbe Warnung unter:"))), 0, 0);
    layout->addWidget(yellowField, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("GB")), 0, 2);
    layout->addWidget(new QLabel(withDrawableEmoji(L("🔴 Rote Warnung unter:"))), 1, 0);
    layout->addWidget(redField, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("GB")), 1, 2);
    // The measures of the default font, grown with the font in use; the rows' heights and a
    // field that holds a longer figure come from the layout.
    const QFont font = grid->font();
    const int fieldWidth = std::max({scaledToFont(70, font), fieldWidthFor(*yellowField, yellowField->text()),
                                     fieldWidthFor(*redField, redField->text())});
    yellowField->setFixedWidth(fieldWidth);
    redField->setFixedWidth(fieldWidth);
    layout->setColumnMinimumWidth(1, fieldWidth);
    // Each row's caption is its field's buddy: the field's accessible name is the row's text.
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem* caption = layout->itemAtPosition(row, 0);
        QLayoutItem* field = layout->itemAtPosition(row, 1);
        if (auto* label = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr; label && field)
            label->setBuddy(field->widget());
    }
    QWidget::setTabOrder(yellowField, redField);
    layout->setVerticalSpacing(8);
    grid->setMinimumSize(scaledToFont(360, font), scaledToFont(56, font));

    alert.setExtraWidget(grid.get());
    alert.setFocusWidget(yellowField);
    if (alert.exec() != QDialogButtonBox::AcceptRole)
        return;

    const std::optional<double> yellow = readDecimalNumber(yellowField->text());
    const std::optional<double> red = yellow ? readDecimalNumber(redField->text()) : std::nullopt;
    if (!yellow || !red || !thresholdsValid(*yellow, *red)) {
        Alert refusal;
        refusal.text = L("Ungültige Werte");
        refusal.informativeText =
            L("Bitte zwei positive Zahlen eingeben – der rote Wert muss kleiner sein als der gelbe.");
        refusal.exec();
        return;
    }
    // A failed save is told by whoever hears Preferences::saveFailed; the pair holds regardless.
    preferences_.setThresholds(*yellow, *red);
}
