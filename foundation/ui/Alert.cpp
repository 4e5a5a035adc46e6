// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Alert.h"

#include "Emoji.h"
#include "FontScale.h"
#include "Text.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Builds and runs a modal message box from the fields of an Alert and returns which button ended
// it. runModal() makes the widgets afresh on each call, gives them object names and keeps the open
// box in box_. refresh() finds those widgets again by the same names, so a name changed in one
// place must change in the other. Both take the icon from iconFor() and pass texts through
// withDrawableEmoji(), so an updated box looks like a newly made one.
QPixmap iconFor(AlertStyle style, const QWidget& box) {
    const QStyle::StandardPixmap pixmap = style == AlertStyle::critical  ? QStyle::SP_MessageBoxCritical
                                          : style == AlertStyle::warning ? QStyle::SP_MessageBoxWarning
                                                                         : QStyle::SP_MessageBoxInformation;
    return box.style()->standardIcon(pixmap).pixmap(48, 48);
}

// Texts wrap at this width at the default font, and at a proportionally wider one at other fonts.
constexpr int kTextWidth = 420;

} // namespace

// Adds no button: the empty list is what makes runModal() put up its single OK.
Alert Alert::fromError(const QString& message, const QString& reason) {
    Alert alert;
    alert.style = AlertStyle::critical;
    alert.messageText = message;
    alert.informativeText = reason;
    return alert;
}

int Alert::runModal() {
    QDialog box;
    box.setWindowTitle(QStringLiteral("Halvory"));
    box.setObjectName(QStringLiteral("alert"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* outer = new QHBoxLayout(&box);
    // Holds the box at the size its layout asks for, so it follows when refresh() changes a text
    // or shows the informative label.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("alertIcon"));
    icon->setPixmap(iconFor(style, box));
    icon->setAlignment(Qt::AlignTop);
    outer->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    outer->addLayout(column);

    auto* message = new QLabel(withDrawableEmoji(messageText));
    message->setObjectName(QStringLiteral("messageText"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    // With a 15 px font the limit is 420 * 15 / 12 = 525 pixels.
    message->setMaximumWidth(scaledToFont(kTextWidth, bold));
    column->addWidget(message);

    // Made even when empty (and then hidden), so that refresh() can fill it in.
    auto* informative = new QLabel(withDrawableEmoji(informativeText));
    informative->setObjectName(QStringLiteral("informativeText"));
    informative->setWordWrap(true);
    informative->setMaximumWidth(scaledToFont(kTextWidth, informative->font()));
    column->addWidget(informative);
    if (informativeText.isEmpty())
        informative->hide();
    // A QPointer, so an accessory deleted before the call reads as null and is skipped.
    if (accessory_)
        column->addWidget(accessory_);

    const QStringList titles = buttons_.isEmpty() ? QStringList{L("OK")} : buttons_;
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    column->addSpacing(8);
    column->addLayout(row);
    // The first button sits rightmost, the others to its left in order.
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        auto* button = new QPushButton(withDrawableEmoji(titles[i]));
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take Return away from defaultButton.
        button->setAutoDefault(false);
        if (i == defaultButton)
            button->setDefault(true);
        // The answer follows the position in the list, not the order of creation: three buttons
        // are made as 2, 1, 0 and answer 1002, 1001, 1000.
        const int answer = kAlertFirstButton + static_cast<int>(i);
        QObject::connect(button, &QPushButton::clicked, &box, [&box, answer] { box.done(answer); });
        row->addWidget(button);
    }

    if (firstResponder_)
        firstResponder_->setFocus();
    else if (auto* answer = box.findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(defaultButton)))
        answer->setFocus(); // Space answers as Return does
    // Modality must be set before the box is first shown: exec() cannot make a visible box modal.
    box.setWindowModality(Qt::ApplicationModal);
    // Lets refresh() reach the box from a timer or handler while exec() runs. The pointer clears
    // itself when the local box is destroyed on return.
    box_ = &box;
    box.show();
    box.raise();
    box.activateWindow();
    const int answer = box.exec();
    // The box deletes its children when it goes out of scope, which would take the caller's widget
    // with it.
    if (accessory_)
        accessory_->setParent(nullptr); // hand the accessory back before the box goes
    // Escape ends the box with 0, and any other result below 1000 counts as cancelled too.
    return answer >= kAlertFirstButton ? answer : kAlertCancelled;
}

void Alert::refresh() {
    if (!box_)
        return;
    if (auto* icon = box_->findChild<QLabel*>(QStringLiteral("alertIcon")))
        icon->setPixmap(iconFor(style, *box_));
    if (auto* message = box_->findChild<QLabel*>(QStringLiteral("messageText")))
        message->setText(withDrawableEmoji(messageText));
    if (auto* informative = box_->findChild<QLabel*>(QStringLiteral("informativeText"))) {
        informative->setText(withDrawableEmoji(informativeText));
        informative->setVisible(!informativeText.isEmpty());
    }
    box_->raise();
    box_->activateWindow();
}
