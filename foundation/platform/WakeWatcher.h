// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusMessage>
#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

// Both clocks in nanoseconds: the boot-time clock counts time spent suspended, the monotonic
// clock does not, so the gap between them grows by exactly the time the machine slept.
struct ClockReading {
    std::int64_t bootNs = 0;
    std::int64_t monotonicNs = 0;
};

// Tells from two clock readings whether the machine slept in between. Pure logic; the clocks
// are handed in so that tests can feed readings.
class SuspendDetector {
public:
    using Clocks = std::function<ClockReading()>;

    // The first reading is taken here. Sleeps shorter than `minimumSleepNs` are not reported.
    explicit SuspendDetector(Clocks clocks = readClocks, std::int64_t minimumSleepNs = 2'000'000'000);

    // True when the machine slept since the previous call (or since construction).
    bool sleptSinceLastLook();

    static ClockReading readClocks();

private:
    Clocks clocks_;
    std::int64_t minimumSleepNs_;
    std::int64_t lastGapNs_;
};

// Reports that the machine woke from sleep.
//
// With a system bus and logind on it, the source is logind's PrepareForSleep(false), accepted
// only from the current owner of org.freedesktop.login1. Every call to the bus is asynchronous:
// the owner is asked for at start (the source stays none until the answer) and again at each
// resume, so the GUI thread never waits on the system bus. Without them, the kernel's clock-change
// notice serves: a CLOCK_REALTIME timerfd armed at the end of time with TFD_TIMER_CANCEL_ON_SET
// becomes readable whenever wall time jumps against the monotonic clock, which resume from
// suspend does. The process therefore sleeps until such a jump; the suspend detector then tells
// a real sleep from someone setting the clock. Nothing polls.
class WakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WakeWatcher(QObject* parent = nullptr);
    ~WakeWatcher() override;

    // Where the wake events come from; none until logind's owner has answered or was found missing.
    enum class Source { none, logind, clockChange };
    Source source() const { return source_; }

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping, const QDBusMessage& message);

private:
    bool watchLogind();
    // Asks the bus who owns logind's name and hands the answer (empty: nobody) to `then`.
    void askLogindOwner(std::function<void(const QString& owner)> then);
    bool watchClockChanges();
    bool armClockTimer();
    void clockChanged();

    Source source_ = Source::none;
    int timerFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    SuspendDetector detector_;
};
