// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupWindowController.h"

#include "Catalogue.h"
#include "Format.h"
#include "Text.h"
#include "ui/Alert.h"
#include "ui/FocusDwell.h"
#include "ui/FontScale.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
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

QString sizeText(std::int64_t bytes) {
    return formatGB(gb(bytes));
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

CleanupWindowController::CleanupWindowController() : CleanupWindowController(makeCleanupTasks()) {}

CleanupWindowController::CleanupWindowController(std::vector<CleanupTask> taskList, Probe probe)
    : session_(new CleanupSession(std::move(taskList), this)), tasks(session_->tasks()), probe_(std::move(probe)),
      textsFile_(qEnvironmentVariable("HALVORY_WINDOW_TEXTS")),
      window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                     Qt::CustomizeWindowHint)) {
    totalLabel = new QLabel;
    totalLabel->setObjectName(QStringLiteral("totalLabel"));
    statusLabel = wrappingLabel(QString(), QStringLiteral("statusLabel"));
    runButton = new QPushButton(L("Ausgewähltes freigeben"));
    runButton->setObjectName(QStringLiteral("runButton"));
    spinner = new Spinner;

    window_->setObjectName(QStringLiteral("cleanupWindow"));
    window_->setWindowTitle(L("Speicher freigeben"));
    window_->installEventFilter(this); // closing hides the window (Qt's default) and tells the owner
    keyDwell_ = new FocusDwell(window_.get());

    sizes.assign(this->tasks.size(), std::nullopt);
    buildUI();
    connect(session_, &CleanupSession::measured, this, &CleanupWindowController::applyMeasurement);
    connect(session_, &CleanupSession::runFinished, this, &CleanupWindowController::finishRun);
    connect(session_, &CleanupSession::idle, this, &CleanupWindowController::closeWhenIdle);

    window_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    measureAll();
}

// The session goes with the controller and cancels what is under way; nothing is delivered.
CleanupWindowController::~CleanupWindowController() {
    session_->disconnect(this);
}

void CleanupWindowController::showWindow(const QString& activationToken, const FrontBringer& bringToFront) {
    closePending_ = false;
    bringToFront(window_.get(), activationToken);
}

bool CleanupWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close) {
        closePending_ = true;
        closeWhenIdle();
    } else if (watched == window_.get() && event->type() == QEvent::WindowStateChange) {
        // The layout has one size: maximising or full screen from the window manager is undone.
        const Qt::WindowStates enlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (window_->windowState() & enlarged) {
            QMetaObject::invokeMethod(
                window_.get(), [w = window_.get(), enlarged] { w->setWindowState(w->windowState() & ~enlarged); },
                Qt::QueuedConnection);
        }
    } else if (watched == runButton && event->type() == QEvent::MouseButtonDblClick) {
        return true; // the second press of a double-click is no second run
    } else if (watched == runButton && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // The keys that press the button wait for the focus to have settled; a click does not.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool presses =
            key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
        if (presses && !keyDwell_->held())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool CleanupWindowController::keysAct() const {
    return keyDwell_->held();
}

// Tells the owner that the closed window may go, once no run and no measuring pass is under way.
void CleanupWindowController::closeWhenIdle() {
    if (!closePending_ || !session_->isIdle())
        return;
    closePending_ = false;
    if (auto notify = onClose)
        notify();
}

void CleanupWindowController::buildUI() {
    auto* outer = new QVBoxLayout(window_.get());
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
        connect(checkbox, &QCheckBox::toggled, this, &CleanupWindowController::updateTotal);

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
        checkboxes.push_back(checkbox);
        sizeLabels.push_back(size);
        showSize(i, size->text());
    }

    totalLabel->setFont(systemFont(kTitleSize, QFont::DemiBold));
    QStringList totals;
    for (const QString& figure : widestSizes())
        totals << L("Ausgewählt: ca. %@")(figure);
    totalLabel->setMinimumWidth(widest(totalLabel->fontMetrics(), totals));
    makeSecondary(statusLabel);
    statusLabel->setMinimumHeight(statusLabel->fontMetrics().height()); // no jump when the first text comes
    outer->addWidget(statusLabel);
    fullWidth << statusLabel;

    runButton->setDefault(true);
    runButton->installEventFilter(this);
    connect(runButton, &QPushButton::clicked, this, &CleanupWindowController::runCleanup);
    auto* returnKey = new QShortcut(window_.get());
    returnKey->setAutoRepeat(false); // a held Return is one press
    returnKey->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(returnKey, &QShortcut::activated, this, [this] {
        if (keyDwell_->held())
            runButton->animateClick(); // only when enabled
    });

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bottomBar"));
    fullWidth << bar;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(totalLabel);
    barLayout->addStretch(1);
    barLayout->addWidget(spinner);
    barLayout->addWidget(runButton);
    outer->addWidget(bar);

    // Tab goes down the rows and ends on the button, whatever the layout nests them in.
    QWidget* previous = nullptr;
    for (QCheckBox* checkbox : checkboxes) {
        if (previous)
            QWidget::setTabOrder(previous, checkbox);
        previous = checkbox;
    }
    if (previous)
        QWidget::setTabOrder(previous, runButton);

    updateTotal();
    fitWidths(fullWidth, details);
}

// A row's size, on its label and in its checkbox's accessible name ("App-Caches, 1,2 GB"), so that
// a screen reader says the size with the title it belongs to. Changing the name tells the reader.
void CleanupWindowController::showSize(std::size_t index, const QString& text) {
    sizeLabels[index]->setText(text);
    checkboxes[index]->setAccessibleName(tasks[index].title + QStringLiteral(", ") + text);
}

// Every size label says "being measured" again; one background pass measures the tasks one after
// another in catalogue order and hands each result to applyMeasurement as it arrives.
void CleanupWindowController::measureAll() {
    for (std::size_t i = 0; i < sizeLabels.size(); ++i)
        showSize(i, L("wird berechnet …"));
    publishTexts();

    session_->measure();
}

void CleanupWindowController::applyMeasurement(std::size_t index, std::optional<std::int64_t> bytes) {
    if (index >= sizes.size())
        return;
    sizes[index] = bytes;
    showSize(index, bytes ? sizeText(*bytes) : QString(L("Größe unbekannt")));
    updateTotal();
}

std::vector<std::size_t> CleanupWindowController::tickedIndices() const {
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < checkboxes.size(); ++i) {
        if (checkboxes[i]->isChecked())
            ticked.push_back(i);
    }
    return ticked;
}

// The total of the ticked sizes (unknown ones count 0) and whether the run button may be pressed.
void CleanupWindowController::updateTotal() {
    const std::vector<std::size_t> ticked = tickedIndices();
    std::int64_t total = 0;
    for (std::size_t i : ticked)
        total += sizes[i].value_or(0);
    totalLabel->setText(L("Ausgewählt: ca. %@")(sizeText(total)));
    runButton->setEnabled(!session_->isRunning() && !ticked.empty());
    publishTexts();
}

// Runs the ticked tasks one after another on a background thread, after one confirmation when
// any of them destroys data for good.
void CleanupWindowController::runCleanup() {
    const std::vector<std::size_t> ticked = tickedIndices();
    if (session_->isRunning() || ticked.empty())
        return;

    const bool permanent =
        std::any_of(ticked.begin(), ticked.end(), [this](std::size_t i) { return tasks[i].permanent; });
    if (permanent) {
        Alert alert;
        alert.text = L("Papierkorb endgültig leeren?");
        alert.informativeText = L("Die Dateien im Papierkorb lassen sich danach nicht wiederherstellen.");
        alert.addButton(L("Freigeben"), QDialogButtonBox::DestructiveRole); // Return and Escape keep the files
        alert.addButton(L("Abbrechen"), QDialogButtonBox::RejectRole);
        const QPointer<CleanupWindowController> self(this);
        const QDialogButtonBox::ButtonRole answer = alert.exec();
        if (!self || answer != QDialogButtonBox::DestructiveRole || session_->isRunning())
            return;
    }

    freeBefore_.reset();
    if (const auto capacity = probe_())
        freeBefore_ = capacity->free;
    if (!session_->run(ticked))
        return;
    ++runsStarted_;
    focusBeforeRun_ = window_->focusWidget(); // disabling the controls takes the focus away
    for (QCheckBox* checkbox : checkboxes)
        checkbox->setEnabled(false);
    updateTotal();
    spinner->startAnimation();
    statusLabel->setText(L("Wird freigegeben …"));
    publishTexts();
}

// The completion of a run. Without a free figure from before the run the gain is taken as 0
// rather than guessed. Tasks that did not finish are named on a line of their own.
void CleanupWindowController::finishRun(const std::vector<TaskResult>& results) {
    const std::optional<std::int64_t> freeBefore = freeBefore_;
    std::optional<std::int64_t> freeAfter;
    if (const auto capacity = probe_())
        freeAfter = capacity->free;
    const std::int64_t after = freeAfter.value_or(freeBefore.value_or(0));
    const std::int64_t before = freeBefore.value_or(after);
    const std::int64_t gain = std::max<std::int64_t>(0, after - before);

    QString note;
    QStringList unfinished;
    for (const TaskResult& result : results) {
        note = note.isEmpty() ? tasks[result.index].reportNote : note;
        if (result.outcome.finished())
            continue;
        // Entries left alone as other users' or protected are counted beside the title.
        if (result.outcome.skipped > 0)
            unfinished << L("%@ (%d übersprungen)")(tasks[result.index].title, result.outcome.skipped);
        else
            unfinished << tasks[result.index].title;
    }
    QString report = L("Fertig – jetzt %@ frei (+%@).")(sizeText(after), sizeText(gain));
    if (!note.isEmpty())
        report += QLatin1Char(' ') + note;
    if (!unfinished.isEmpty())
        report += QLatin1Char('\n') + L("Nicht vollständig bereinigt: %@")(unfinished.join(QStringLiteral(", ")));
    statusLabel->setText(report);
    spinner->stopAnimation();
    for (QCheckBox* checkbox : checkboxes)
        checkbox->setEnabled(true);
    // The keyboard focus goes back where it was, or to the first row when that is still disabled.
    if (!window_->focusWidget()) {
        QWidget* back = focusBeforeRun_ && focusBeforeRun_->isEnabled() ? focusBeforeRun_.data() : nullptr;
        if (!back && !checkboxes.empty())
            back = checkboxes.front();
        if (back)
            back->setFocus(Qt::OtherFocusReason);
    }
    measureAll();
    if (auto notify = onFinish)
        notify();
}

// With HALVORY_WINDOW_TEXTS naming a file, the window's texts and states are written there as JSON
// after every change, for end-to-end tests that look at the running program from outside.
void CleanupWindowController::publishTexts() const {
    if (textsFile_.isEmpty() || !runButton)
        return;
    QJsonArray rows;
    for (std::size_t i = 0; i < checkboxes.size(); ++i) {
        rows.append(QJsonObject{{QStringLiteral("title"), checkboxes[i]->text()},
                                {QStringLiteral("detail"), tasks[i].detail},
                                {QStringLiteral("checked"), checkboxes[i]->isChecked()},
                                {QStringLiteral("enabled"), checkboxes[i]->isEnabled()},
                                {QStringLiteral("size"), sizeLabels[i]->text()}});
    }
    const QRect button(runButton->mapTo(window_.get(), QPoint(0, 0)), runButton->size());
    const QJsonObject texts{
        {QStringLiteral("title"), window_->windowTitle()},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("total"), totalLabel->text()},
        {QStringLiteral("status"), statusLabel->text()},
        {QStringLiteral("runEnabled"), runButton->isEnabled()},
        {QStringLiteral("busy"), session_->isRunning()},
        {QStringLiteral("runsStarted"), runsStarted_},
        {QStringLiteral("runButton"), QJsonArray{button.x(), button.y(), button.width(), button.height()}}};
    QSaveFile file(textsFile_);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(texts).toJson());
        file.commit();
    }
}
