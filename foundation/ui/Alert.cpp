// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Alert.h"

#include "Emoji.h"
#include "FontScale.h"
#include "Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

QPixmap iconFor(Alert::Icon icon, const QWidget& box) {
    const QStyle::StandardPixmap pixmap = icon == Alert::Icon::critical  ? QStyle::SP_MessageBoxCritical
                                          : icon == Alert::Icon::warning ? QStyle::SP_MessageBoxWarning
                                                                         : QStyle::SP_MessageBoxInformation;
    return box.style()->standardIcon(pixmap).pixmap(48, 48);
}

// Texts wrap at this width at the default font, and at a proportionally wider one at other fonts.
constexpr int kTextWidth = 420;

// The role whose button Return answers: never one that destroys data for good.
QDialogButtonBox::ButtonRole defaultRole(const std::vector<QDialogButtonBox::ButtonRole>& roles) {
    const auto has = [&roles](QDialogButtonBox::ButtonRole role) {
        return std::find(roles.begin(), roles.end(), role) != roles.end();
    };
    if (has(QDialogButtonBox::DestructiveRole))
        return QDialogButtonBox::RejectRole;
    if (has(QDialogButtonBox::AcceptRole))
        return QDialogButtonBox::AcceptRole;
    return roles.empty() ? QDialogButtonBox::AcceptRole : roles.front();
}

} // namespace

Alert Alert::fromError(const QString& text, const QString& reason) {
    Alert alert;
    alert.icon = Icon::critical;
    alert.text = text;
    alert.informativeText = reason;
    return alert;
}

QDialogButtonBox::ButtonRole Alert::exec() {
    QDialog box;
    box.setWindowTitle(QStringLiteral("Halvory"));
    box.setObjectName(QStringLiteral("alert"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* outer = new QHBoxLayout(&box);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);

    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("alertIcon"));
    iconLabel->setPixmap(iconFor(icon, box));
    iconLabel->setAlignment(Qt::AlignTop);
    outer->addWidget(iconLabel, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    outer->addLayout(column);

    auto* message = new QLabel(withDrawableEmoji(text));
    message->setObjectName(QStringLiteral("messageText"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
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
    if (extra_)
        column->addWidget(extra_);

    const std::vector<Button> buttons =
        buttons_.empty() ? std::vector<Button>{{L("OK"), QDialogButtonBox::AcceptRole}} : buttons_;
    std::vector<QDialogButtonBox::ButtonRole> roles;
    for (const Button& button : buttons)
        roles.push_back(button.role);
    const QDialogButtonBox::ButtonRole returnAnswers = defaultRole(roles);

    // The box places the buttons as the desktop's platform theme orders their roles.
    auto* buttonBox = new QDialogButtonBox;
    buttonBox->setObjectName(QStringLiteral("alertButtons"));
    QPushButton* defaultButton = nullptr;
    for (const Button& button : buttons) {
        auto* push = new QPushButton(withDrawableEmoji(button.title));
        // Return answers the default button wherever the focus is: Space answers the focused one.
        push->setAutoDefault(false);
        if (!defaultButton && button.role == returnAnswers) {
            defaultButton = push;
            push->setDefault(true);
        }
        buttonBox->addButton(push, button.role);
    }
    std::optional<QDialogButtonBox::ButtonRole> answer;
    QObject::connect(buttonBox, &QDialogButtonBox::clicked, &box, [&box, &answer, buttonBox](QAbstractButton* chosen) {
        answer = buttonBox->buttonRole(chosen);
        box.accept();
    });
    column->addSpacing(8);
    column->addWidget(buttonBox);

    if (focus_)
        focus_->setFocus();
    else if (defaultButton)
        defaultButton->setFocus(); // Space answers as Return does
    // Modality must be set before the box is first shown: exec() cannot make a visible box modal.
    box.setWindowModality(Qt::ApplicationModal);
    box_ = &box;
    box.show();
    // The button box made its default button its focus proxy when it was shown: Tab would then
    // stop at the box, which a screen reader names only "panel", rather than at that button.
    buttonBox->setFocusProxy(nullptr);
    box.raise();
    box.activateWindow();
    box.exec();
    if (extra_)
        extra_->setParent(nullptr); // hand the extra widget back before the box goes
    return answer.value_or(QDialogButtonBox::RejectRole);
}

void Alert::refresh() {
    if (!box_)
        return;
    if (auto* iconLabel = box_->findChild<QLabel*>(QStringLiteral("alertIcon")))
        iconLabel->setPixmap(iconFor(icon, *box_));
    if (auto* message = box_->findChild<QLabel*>(QStringLiteral("messageText")))
        message->setText(withDrawableEmoji(text));
    if (auto* informative = box_->findChild<QLabel*>(QStringLiteral("informativeText"))) {
        informative->setText(withDrawableEmoji(informativeText));
        informative->setVisible(!informativeText.isEmpty());
    }
    box_->raise();
    box_->activateWindow();
}
