// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupWindow.h"

#include "Format.h"
#include "Text.h"
#include "ui/FocusDwell.h"
#include "ui/FontScale.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Measures at the default font; widths and text sizes follow the font in use (FontScale.h).
constexpr int kInset = 20;
constexpr int kSpacing = 14;
constexpr int kRowWidth = 500;
constexpr int kDetailIndent = 20;
constexpr int kBlockSpacing = 2;
constexpr int kTitleSize = 13;
constexpr int kDetailSize = 11;

// Sizes in logical pixels at the default font, the unit of the window's other measures.
QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(scaledToFont(pixelSize, font));
    font.setWeight(weight);
    return font;
}

bool hasEvenDigits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero)
            return false;
    }
    return true;
}

// The interface font when its digits are already of even width (so sizes line up in a column),
// else the fixed-pitch system font.
QFont monospacedDigitFont(int pixelSize) {
    const QFont font = systemFont(pixelSize, QFont::Normal);
    if (hasEvenDigits(font))
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(font.pixelSize());
    return fixed;
}

// Secondary text: the palette's placeholder grey.
void makeSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, palette.color(group, QPalette::PlaceholderText));
    widget->setPalette(palette);
}

// Its width is set once the window knows how wide its rows must be (fitWidths).
QLabel* wrappingLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The widest of `texts` in `metrics`.
int widest(const QFontMetrics& metrics, const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    return width;
}

// The widest figures a size can show, with one decimal and without.
QStringList widestSizes() {
    return {formatGB(888.8), formatGB(8888)};
}

// Rows, bar and texts share one width: the default row width grown with the font, or more where
// a row or the bar needs more to show its texts whole. Details wrap that much narrower than their
// indent, so they line up under the titles.
void fitWidths(const QList<QWidget*>& fullWidth, const QList<QWidget*>& details) {
    int width = scaledToFont(kRowWidth, QGuiApplication::font());
    for (QWidget* part : fullWidth) {
        if (!qobject_cast<QLabel*>(part)) // wrapping texts take any width
            width = std::max(width, part->sizeHint().width());
    }
    for (QWidget* part : fullWidth)
        part->setFixedWidth(width);
    for (QWidget* detail : details)
        detail->setFixedWidth(width - kDetailIndent);
}

} // namespace

CleanupWindow::CleanupWindow(const std::vector<CleanupTask>& tasks)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    totalLabel_ = new QLabel;
    totalLabel_->setObjectName(QStringLiteral("totalLabel"));
    statusLabel_ = wrappingLabel(QString(), QStringLiteral("statusLabel"));
    runButton_ = new QPushButton(L("Ausgewähltes freigeben"));
    runButton_->setObjectName(QStringLiteral("runButton"));
    spinner_ = new Spinner;

    setObjectName(QStringLiteral("cleanupWindow"));
    setWindowTitle(L("Speicher freigeben"));
    keyDwell_ = new FocusDwell(this);
    build(tasks);

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

std::vector<std::size_t> CleanupWindow::tickedRows() const {
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < checkboxes_.size(); ++i) {
        if (checkboxes_[i]->isChecked())
            ticked.push_back(i);
    }
    return ticked;
}

bool CleanupWindow::keysAct() const {
    return keyDwell_->held();
}

bool CleanupWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == runButton_ && event->type() == QEvent::MouseButtonDblClick)
        return true; // the second press of a double-click is no second run
    if (watched == runButton_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // The keys that press the button wait for the focus to have settled; a click does not.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool presses =
            key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
        if (presses && !keyDwell_->held())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Closing hides the window (Qt's default); the presenter decides when it may go.
void CleanupWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}

void CleanupWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // The layout has one size: maximising or full screen from the window manager is undone.
        const Qt::WindowStates enlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (windowState() & enlarged) {
            QMetaObject::invokeMethod(
                this, [this, enlarged] { setWindowState(windowState() & ~enlarged); }, Qt::QueuedConnection);
        }
    }
    QWidget::changeEvent(event);
}

void CleanupWindow::build(const std::vector<CleanupTask>& tasks) {
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("outerStack"));
    outer->setSpacing(kSpacing);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    outer->setSizeConstraint(QLayout::SetFixedSize); // not resizable; the height follows the content

    auto* intro = wrappingLabel(L("Wähle aus, was entfernt werden soll. Deine eigenen Dokumente, Fotos und "
                                  "Musik bleiben unangetastet."),
                                QStringLiteral("introLabel"));
    outer->addWidget(intro);
    QList<QWidget*> fullWidth{intro};
    QList<QWidget*> details;

    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const QString n = QString::number(i);

        auto* checkbox = new QCheckBox(tasks[i].title);
        checkbox->setObjectName(QStringLiteral("taskCheckbox") + n);
        checkbox->setAccessibleDescription(tasks[i].detail); // the name carries title and size (showSize)
        checkbox->setFont(systemFont(kTitleSize, QFont::DemiBold));
        checkbox->setChecked(tasks[i].defaultOn);
        connect(checkbox, &QCheckBox::toggled, this, &CleanupWindow::ticksChanged);

        auto* size = new QLabel(L("wird berechnet …"));
        size->setObjectName(QStringLiteral("sizeLabel") + n);
        size->setFont(monospacedDigitFont(kTitleSize));
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for every text the size shows, so that no later figure takes room from the title.
        size->setMinimumWidth(
            widest(size->fontMetrics(), widestSizes() << L("wird berechnet …") << L("Größe unbekannt")));
        makeSecondary(size);

        // The checkbox takes the slack, so the size sits at the row's right end.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("taskRow") + n);
        fullWidth << row;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(checkbox, 1);
        rowLayout->addWidget(size, 0);

        auto* detail = wrappingLabel(tasks[i].detail, QStringLiteral("detailLabel") + n);
        details << detail;
        detail->setFont(systemFont(kDetailSize, QFont::Normal));
        makeSecondary(detail);

        // The explanation is indented under the checkbox's title.
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("taskBlock") + n);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(kBlockSpacing);
        blockLayout->addWidget(row);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(kDetailIndent, 0, 0, 0);
        indent->addWidget(detail);
        blockLayout->addLayout(indent);

        outer->addWidget(block);
        checkboxes_.push_back(checkbox);
        sizeLabels_.push_back(size);
        titles_.push_back(tasks[i].title);
        showSize(i, size->text());
    }

    totalLabel_->setFont(systemFont(kTitleSize, QFont::DemiBold));
    QStringList totals;
    for (const QString& figure : widestSizes())
        totals << L("Ausgewählt: ca. %@")(figure);
    totalLabel_->setMinimumWidth(widest(totalLabel_->fontMetrics(), totals));
    makeSecondary(statusLabel_);
    statusLabel_->setMinimumHeight(statusLabel_->fontMetrics().height()); // no jump when the first text comes
    outer->addWidget(statusLabel_);
    fullWidth << statusLabel_;

    runButton_->setDefault(true);
    runButton_->installEventFilter(this);
    connect(runButton_, &QPushButton::clicked, this, &CleanupWindow::runRequested);
    auto* returnKey = new QShortcut(this);
    returnKey->setAutoRepeat(false); // a held Return is one press
    returnKey->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(returnKey, &QShortcut::activated, this, [this] {
        if (keyDwell_->held())
            runButton_->animateClick(); // only when enabled
    });

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bottomBar"));
    fullWidth << bar;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(totalLabel_);
    barLayout->addStretch(1);
    barLayout->addWidget(spinner_);
    barLayout->addWidget(runButton_);
    outer->addWidget(bar);

    // Tab goes down the rows and ends on the button, whatever the layout nests them in.
    QWidget* previous = nullptr;
    for (QCheckBox* checkbox : checkboxes_) {
        if (previous)
            QWidget::setTabOrder(previous, checkbox);
        previous = checkbox;
    }
    if (previous)
        QWidget::setTabOrder(previous, runButton_);

    fitWidths(fullWidth, details);
}

// A row's size, on its label and in its checkbox's accessible name ("App-Caches, 1,2 GB"), so that
// a screen reader says the size with the title it belongs to. Changing the name tells the reader.
void CleanupWindow::showSize(std::size_t row, const QString& text) {
    if (row >= sizeLabels_.size())
        return;
    sizeLabels_[row]->setText(text);
    checkboxes_[row]->setAccessibleName(titles_[row] + QStringLiteral(", ") + text);
}

void CleanupWindow::showTotal(const QString& text) {
    totalLabel_->setText(text);
}

void CleanupWindow::showStatus(const QString& text) {
    statusLabel_->setText(text);
}

void CleanupWindow::setRunEnabled(bool enabled) {
    runButton_->setEnabled(enabled);
}

void CleanupWindow::showRunning(bool running) {
    if (running) {
        focusBeforeRun_ = focusWidget(); // disabling the controls takes the focus away
        for (QCheckBox* checkbox : checkboxes_)
            checkbox->setEnabled(false);
        spinner_->startAnimation();
        return;
    }
    spinner_->stopAnimation();
    for (QCheckBox* checkbox : checkboxes_)
        checkbox->setEnabled(true);
    // The keyboard focus goes back where it was, or to the first row when that is still disabled.
    if (!focusWidget()) {
        QWidget* back = focusBeforeRun_ && focusBeforeRun_->isEnabled() ? focusBeforeRun_.data() : nullptr;
        if (!back && !checkboxes_.empty())
            back = checkboxes_.front();
        if (back)
            back->setFocus(Qt::OtherFocusReason);
    }
}
