// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CleanupTask.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// What the scripted tasks did, in the order they did it, from whatever thread.
class Journal {
public:
    void add(const QString& event) {
        QMutexLocker lock(&mutex_);
        events_ << event;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onMainThread_ << event;
    }
    // A deep copy: the list is never shared with the threads that keep adding to it.
    QStringList events() const {
        QMutexLocker lock(&mutex_);
        QStringList copy;
        for (const QString& event : events_)
            copy << QString(event.constData(), event.size());
        return copy;
    }
    QStringList filtered(const QString& prefix) const {
        return events().filter(QRegularExpression(QStringLiteral("^") + prefix));
    }
    QStringList onMainThread() const {
        QMutexLocker lock(&mutex_);
        QStringList copy;
        for (const QString& event : onMainThread_)
            copy << QString(event.constData(), event.size());
        return copy;
    }

private:
    mutable QMutex mutex_;
    QStringList events_;
    QStringList onMainThread_;
};

// A passage that a blocking callback waits at until the test lets it through. open() lets every
// present and future caller through, so nothing stays stuck when a test ends early.
class Gate {
public:
    void pass() {
        if (!open_)
            semaphore_.acquire();
    }
    void letOneThrough() { semaphore_.release(); }
    void open() {
        open_ = true;
        semaphore_.release(1 << 20);
    }

private:
    QSemaphore semaphore_;
    std::atomic<bool> open_ = false;
};

// A cleanup task whose measure and run record themselves in a journal and can be held at gates.
// Events: "measure <name>", "run <name> begins", "run <name> ends".
struct ScriptedTask {
    QString name;
    bool defaultOn = true;
    bool permanent = false;
    QString reportNote;
    std::optional<std::int64_t> size;
    TaskOutcome outcome; // what its run reports
    std::shared_ptr<Gate> measureGate = std::make_shared<Gate>();
    std::shared_ptr<Gate> runGate = std::make_shared<Gate>();

    CleanupTask make(const std::shared_ptr<Journal>& journal) const {
        CleanupTask task;
        task.title = name;
        task.detail = QStringLiteral("Was %1 entfernt.").arg(name);
        task.defaultOn = defaultOn;
        task.permanent = permanent;
        task.reportNote = reportNote;
        task.measure = [journal, name = name, size = size, gate = measureGate](const CancelToken&) {
            gate->pass();
            journal->add(QStringLiteral("measure ") + name);
            return size;
        };
        task.run = [journal, name = name, gate = runGate, outcome = outcome](const CancelToken&) {
            journal->add(QStringLiteral("run ") + name + QStringLiteral(" begins"));
            gate->pass();
            journal->add(QStringLiteral("run ") + name + QStringLiteral(" ends"));
            return outcome;
        };
        return task;
    }
};

// A set of scripted tasks sharing one journal; the destructor opens every gate, so no worker
// stays blocked after a test.
class Script {
public:
    ~Script() { openAll(); }

    ScriptedTask& add(const QString& name, std::optional<std::int64_t> size, bool defaultOn = true) {
        ScriptedTask task;
        task.name = name;
        task.size = size;
        task.defaultOn = defaultOn;
        tasks_.push_back(task);
        return tasks_.back();
    }
    ScriptedTask& operator[](std::size_t i) { return tasks_[i]; }

    // Every measure and run goes through at once.
    void openAll() {
        for (const ScriptedTask& task : tasks_) {
            task.measureGate->open();
            task.runGate->open();
        }
    }
    void openMeasures() {
        for (const ScriptedTask& task : tasks_)
            task.measureGate->open();
    }
    void openRuns() {
        for (const ScriptedTask& task : tasks_)
            task.runGate->open();
    }

    std::vector<CleanupTask> catalogue() const {
        std::vector<CleanupTask> list;
        for (const ScriptedTask& task : tasks_)
            list.push_back(task.make(journal));
        return list;
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

private:
    std::deque<ScriptedTask> tasks_; // references handed out stay valid
};
