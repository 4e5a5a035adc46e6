// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ThresholdEditor.h"

#include "DecimalNumber.h"
#include "Preferences.h"
#include "Text.h"
#include "ThresholdInput.h"
#include "ui/Alert.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>

ThresholdEditor::ThresholdEditor(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {}

void ThresholdEditor::edit() {
    Alert alert;
    alert.messageText = L("Schwellenwerte");
    alert.informativeText = L("Ab wie viel freiem Speicher (in GB) soll gewarnt werden?");
    alert.addButton(L("Sichern"));
    alert.addButton(L("Abbrechen"));

    // The alert borrows the grid while it runs; it stays ours, and so do the fields in it.
    auto grid = std::make_unique<QWidget>();
    grid->setObjectName(QStringLiteral("thresholdGrid"));
    auto* yellowField = new QLineEdit(formatThreshold(preferences_.yellowGB()));
    yellowField->setObjectName(QStringLiteral("yellowField"));
    auto* redField = new QLineEdit(formatThreshold(preferences_.redGB()));
    redField->setObjectName(QStringLiteral("redField"));

    auto* layout = new QGridLayout(grid.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(L("🟡 Gelbe Warnung unter:")), 0, 0);
    layout->addWidget(yellowField, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("GB")), 0, 2);
    layout->addWidget(new QLabel(L("🔴 Rote Warnung unter:")), 1, 0);
    layout->addWidget(redField, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("GB")), 1, 2);
    // Each row's caption is its field's buddy: the field's accessible name is the row's text.
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem* caption = layout->itemAtPosition(row, 0);
        QLayoutItem* field = layout->itemAtPosition(row, 1);
        if (auto* label = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr; label && field)
            label->setBuddy(field->widget());
    }
    QWidget::setTabOrder(yellowField, redField);
    yellowField->setFixedWidth(70);
    redField->setFixedWidth(70);
    layout->setColumnMinimumWidth(1, 70);
    layout->setVerticalSpacing(8);
    grid->setFixedSize(360, 56);

    alert.setAccessoryView(grid.get());
    alert.setInitialFirstResponder(yellowField);
    if (alert.runModal() != kAlertFirstButton)
        return;

    const std::optional<double> yellow = readDecimalNumber(yellowField->text());
    const std::optional<double> red = yellow ? readDecimalNumber(redField->text()) : std::nullopt;
    if (!yellow || !red || !thresholdsValid(*yellow, *red)) {
        Alert refusal;
        refusal.messageText = L("Ungültige Werte");
        refusal.informativeText =
            L("Bitte zwei positive Zahlen eingeben – der rote Wert muss kleiner sein als der gelbe.");
        refusal.runModal();
        return;
    }
    preferences_.setThresholds(*yellow, *red);
    emit saved();
}
