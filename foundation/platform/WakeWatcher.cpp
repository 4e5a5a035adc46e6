// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WakeWatcher.h"

#include "Log.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Reports that the machine has woken from sleep, by one of two routes. The first is logind's
// PrepareForSleep signal on the system bus; when the bus cannot be used or logind has no owner
// there, a timer that the kernel cancels on clock changes takes over. Each cancellation makes the
// detector compare two clocks, to tell a sleep from a clock that was merely set. The bus answers
// arrive through the event loop, so the choice of route may be settled after construction.
const QString kLogindService = QStringLiteral("org.freedesktop.login1");

std::int64_t nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

// The first reading is the base, so sleeps before construction are not reported.
SuspendDetector::SuspendDetector(Clocks clocks, std::int64_t minimumSleepNs)
    : clocks_(std::move(clocks)), minimumSleepNs_(minimumSleepNs) {
    const ClockReading first = clocks_();
    lastGapNs_ = first.bootNs - first.monotonicNs;
}

// CLOCK_BOOTTIME runs on during suspend and CLOCK_MONOTONIC does not, so their gap grows by the
// time slept. With a minimum of 1000 and a base of 5000, a gap of 5600 gives false and leaves the
// base; 6200 at the next look gives true and becomes the base.
bool SuspendDetector::sleptSinceLastLook() {
    const ClockReading now = clocks_();
    const std::int64_t gap = now.bootNs - now.monotonicNs;
    const bool slept = gap - lastGapNs_ >= minimumSleepNs_;
    // Keep the old base across tiny read jitter so that slow growth cannot hide a sleep.
    if (slept || gap < lastGapNs_)
        lastGapNs_ = gap;
    return slept;
}

ClockReading SuspendDetector::readClocks() {
    ClockReading reading;
    reading.monotonicNs = nanoseconds(CLOCK_MONOTONIC);
    reading.bootNs = nanoseconds(CLOCK_BOOTTIME);
    return reading;
}

// True from watchLogind() means only that the question is on its way; its answer may still start
// the clock timer.
WakeWatcher::WakeWatcher(QObject* parent) : QObject(parent) {
    if (watchLogind())
        return;
    if (watchClockChanges())
        source_ = Source::clockChange;
}

WakeWatcher::~WakeWatcher() {
    // The notifier goes first, as it must not watch a descriptor that is already closed.
    delete notifier_;
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

// Listens before asking: once the owner's answer is in, the match is in force on the bus too.
// The service is left unnamed, as naming it makes Qt ask for its owner there and then; the sender
// is checked against the owner at each resume instead.
bool WakeWatcher::watchLogind() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    if (!bus.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool, QDBusMessage)))) {
        qCWarning(lcDBus) << "cannot listen for PrepareForSleep:" << bus.lastError().message();
        return false;
    }
    askLogindOwner([this](const QString& owner) {
        if (!owner.isEmpty()) {
            source_ = Source::logind;
            return;
        }
        // Dropped before the timer takes over, so that one resume is not reported by both routes.
        QDBusConnection::systemBus().disconnect(
            QString(), QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool, QDBusMessage)));
        if (watchClockChanges())
            source_ = Source::clockChange;
        else
            source_ = Source::none;
    });
    return true;
}

// Calls `then` later with the unique name of logind's owner, or with an empty string when the call
// fails, as it does when nobody owns the name. The pending call belongs to this object, so `then`
// does not run after its destruction.
void WakeWatcher::askLogindOwner(std::function<void(const QString& owner)> then) {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
        << kLogindService;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QString> reply = *finished;
                if (reply.isError()) {
                    qCWarning(lcDBus) << "GetNameOwner" << kLogindService << "failed:" << reply.error().name()
                                      << reply.error().message();
                    then(QString());
                    return;
                }
                then(reply.value());
            });
}

void WakeWatcher::prepareForSleep(bool sleeping, const QDBusMessage& message) {
    if (sleeping)
        return;
    // Any peer may send a signal of this name, so one from :1.9 is ignored when logind is :1.5.
    // The sender is copied because the answer comes after this call has returned.
    askLogindOwner([this, sender = message.service()](const QString& owner) {
        if (!owner.isEmpty() && owner == sender)
            emit woke();
    });
}

bool WakeWatcher::watchClockChanges() {
    timerFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0)
        return false;
    if (!armClockTimer()) {
        ::close(timerFd_);
        // Marks the descriptor as gone, so that the destructor does not close it again.
        timerFd_ = -1;
        return false;
    }
    notifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &WakeWatcher::clockChanged);
    return true;
}

// Arms the timer at the latest time there is; it never expires, it only gets cancelled.
bool WakeWatcher::armClockTimer() {
    itimerspec spec{};
    spec.it_value.tv_sec = std::numeric_limits<time_t>::max();
    // Cancelling on a clock change works only for an absolute timer on the realtime clock, hence
    // both flags.
    return timerfd_settime(timerFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void WakeWatcher::clockChanged() {
    // Reading takes the cancellation off the descriptor; arming again keeps it watching.
    std::uint64_t expirations = 0;
    ssize_t got = 0;
    do {
        // A cancelled timer makes the read fail with ECANCELED, which is the expected result here;
        // only an interrupted read is repeated.
        got = ::read(timerFd_, &expirations, sizeof expirations);
    } while (got < 0 && errno == EINTR);
    if (!armClockTimer()) {
        notifier_->setEnabled(false);
        return;
    }
    // Setting the clock an hour ahead also lands here, but leaves the gap as it was, so nothing is
    // emitted.
    if (detector_.sleptSinceLastLook())
        emit woke();
}
