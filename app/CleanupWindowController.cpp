// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CleanupWindowController.h"

#include "Catalogue.h"
#include "Format.h"
#include "Text.h"
#include "ui/Alert.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace {

QString sizeText(std::int64_t bytes) {
    return formatGB(gb(bytes));
}

} // namespace

CleanupWindowController::CleanupWindowController() : CleanupWindowController(makeCleanupTasks()) {}

CleanupWindowController::CleanupWindowController(std::vector<CleanupTask> taskList, Probe probe)
    : session_(new CleanupSession(std::move(taskList), this)), tasks_(session_->tasks()), probe_(std::move(probe)),
      window_(std::make_unique<CleanupWindow>(tasks_)) {
    sizes_.assign(tasks_.size(), std::nullopt);
    updateTotal();
    connect(window_.get(), &CleanupWindow::ticksChanged, this, &CleanupWindowController::updateTotal);
    connect(window_.get(), &CleanupWindow::runRequested, this, &CleanupWindowController::runCleanup);
    connect(window_.get(), &CleanupWindow::closed, this, [this] {
        closePending_ = true;
        closeWhenIdle();
    });
    connect(session_, &CleanupSession::measured, this, &CleanupWindowController::applyMeasurement);
    connect(session_, &CleanupSession::runFinished, this, &CleanupWindowController::finishRun);
    connect(session_, &CleanupSession::idle, this, &CleanupWindowController::closeWhenIdle);
    measureAll();
}

// The session goes with the controller and cancels what is under way; nothing is delivered.
CleanupWindowController::~CleanupWindowController() {
    session_->disconnect(this);
    window_->disconnect(this);
}

void CleanupWindowController::showWindow(const QString& activationToken, const FrontBringer& bringToFront) {
    closePending_ = false;
    bringToFront(window_.get(), activationToken);
}

bool CleanupWindowController::keysAct() const {
    return window_->keysAct();
}

// Tells the owner that the closed window may go, once no run and no measuring pass is under way.
void CleanupWindowController::closeWhenIdle() {
    if (!closePending_ || !session_->isIdle())
        return;
    closePending_ = false;
    emit closed();
}

// Every size says "being measured" again; one background pass measures the tasks one after
// another in catalogue order and hands each result to applyMeasurement as it arrives.
void CleanupWindowController::measureAll() {
    for (std::size_t i = 0; i < tasks_.size(); ++i)
        window_->showSize(i, L("wird berechnet …"));
    session_->measure();
}

void CleanupWindowController::applyMeasurement(std::size_t index, std::optional<std::int64_t> bytes) {
    if (index >= sizes_.size())
        return;
    sizes_[index] = bytes;
    window_->showSize(index, bytes ? sizeText(*bytes) : QString(L("Größe unbekannt")));
    updateTotal();
}

// The total of the ticked sizes (unknown ones count 0) and whether the run button may be pressed.
void CleanupWindowController::updateTotal() {
    const std::vector<std::size_t> ticked = window_->tickedRows();
    std::int64_t total = 0;
    for (std::size_t i : ticked)
        total += sizes_[i].value_or(0);
    window_->showTotal(L("Ausgewählt: ca. %@")(sizeText(total)));
    window_->setRunEnabled(!session_->isRunning() && !ticked.empty());
}

// Runs the ticked tasks one after another on a background thread, after one confirmation when
// any of them destroys data for good.
void CleanupWindowController::runCleanup() {
    const std::vector<std::size_t> ticked = window_->tickedRows();
    if (session_->isRunning() || ticked.empty())
        return;

    const bool permanent =
        std::any_of(ticked.begin(), ticked.end(), [this](std::size_t i) { return tasks_[i].permanent; });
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
    window_->showRunning(true);
    updateTotal();
    window_->showStatus(L("Wird freigegeben …"));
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
        note = note.isEmpty() ? tasks_[result.index].reportNote : note;
        if (result.outcome.finished())
            continue;
        // Entries left alone as other users' or protected are counted beside the title.
        if (result.outcome.skipped > 0)
            unfinished << L("%@ (%d übersprungen)")(tasks_[result.index].title, result.outcome.skipped);
        else
            unfinished << tasks_[result.index].title;
    }
    QString report = L("Fertig – jetzt %@ frei (+%@).")(sizeText(after), sizeText(gain));
    if (!note.isEmpty())
        report += QLatin1Char(' ') + note;
    if (!unfinished.isEmpty())
        report += QLatin1Char('\n') + L("Nicht vollständig bereinigt: %@")(unfinished.join(QStringLiteral(", ")));
    window_->showStatus(report);
    window_->showRunning(false);
    measureAll();
    emit finished();
}
