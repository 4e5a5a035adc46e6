// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real application object through many storage checks and reports its resident memory
// before and after: bench_app_checks <checks>. Prints "rss_kb_before <n>", "rss_kb_after <n>"
// and "pss_kb_before/after" lines. The clock moves on a minute per check, so reminders come
// every four simulated hours, and the free space seen swings across both thresholds so every
// kind of icon and warning is made.

#include "AppDelegate.h"
#include "BenchMeasure.h"
#include "Preferences.h"
#include "platform/DBusNotifier.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

class SteppingClock final : public Clock {
public:
    QDateTime now() const override { return now_; }
    void step() { now_ = now_.addSecs(60); }

private:
    QDateTime now_ = QDateTime::currentDateTimeUtc();
};

void report(const char* when) {
    std::printf("rss_kb_%s %ld\n", when, procKb("/proc/self/status", "VmRSS:"));
    std::printf("pss_kb_%s %ld\n", when, procKb("/proc/self/smaps_rollup", "Pss:"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int checks = argc > 1 ? std::atoi(argv[1]) : 3600;

    SteppingClock clock;
    DBusNotifier notifier;
    // Free space around the default thresholds (80 and 50 GB): ok, yellow and red in turn.
    const std::int64_t frees[] = {120'000'000'000, 60'000'000'000, 40'000'000'000, 90'000'000'000};
    int turn = 0;
    AppServices services;
    services.clock = &clock;
    services.notifier = &notifier;
    services.probe = [&] { return std::optional<Capacity>(Capacity{frees[(turn / 30) % 4], 0, 500'000'000'000}); };
    AppDelegate delegate(services);
    delegate.preferences().setDidSetupLogin(true);
    delegate.start();

    // Let launching settle (tray embedding, first paint), then measure, run, settle, measure.
    QTimer::singleShot(3000, [&] {
        report("before");
        auto* runner = new QTimer(&app);
        QObject::connect(runner, &QTimer::timeout, [&, runner] {
            clock.step();
            ++turn;
            delegate.monitor().checkNow();
            if (turn >= checks) {
                runner->stop();
                QTimer::singleShot(3000, [] {
                    report("after");
                    QCoreApplication::quit();
                });
            }
        });
        runner->start(0);
    });
    return QApplication::exec();
}
