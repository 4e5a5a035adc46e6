// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, the one thing the handler may reach; -1 while no object is there.
volatile sig_atomic_t gWriteEnd = -1;

void onSignal(int number) {
    const int saved = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds a signal that the loop has still to read: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Calls in progress go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (gWriteEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::readSignals);
    gWriteEnd = writeEnd_.get();
    setHandler(onSignal);
    installed_ = true;
}

QuitOnSignals::~QuitOnSignals() {
    if (!installed_)
        return;
    setHandler(SIG_DFL);
    gWriteEnd = -1;
}

void QuitOnSignals::readSignals() {
    unsigned char numbers[16];
    ssize_t got;
    while ((got = ::read(readEnd_.get(), numbers, sizeof numbers)) > 0 || (got < 0 && errno == EINTR))
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    // exit() rather than quit(): a signal is no request that an open window could turn down, and
    // it ends a modal dialog's loop as well as the main one.
    QCoreApplication::exit(0);
}
