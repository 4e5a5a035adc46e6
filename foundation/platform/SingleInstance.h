// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueFd.h"

#include <QObject>
#include <QVariantMap>

// One instance per user, on a bus or not. The running instance holds an flock on a file in
// $XDG_RUNTIME_DIR and another in the state folder ($XDG_STATE_HOME/halvory, where the history
// lives), so that copies in sessions of their own, on other buses or with no runtime folder, still
// meet (the kernel drops a lock when its holder dies, so a crashed instance leaves nothing stale).
// Where there is a session bus it also owns the application id as a name there and answers
// org.freedesktop.Application.Activate: the name is the channel to it. A later launch on the bus
// finds the name, asks its owner to show itself and gives way; one that cannot take either lock
// gives way too, whether the running one is on a bus or not. The name is asked for before the
// locks, so that a running instance on the bus can always be reached by its name.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How a later launch reaches this instance once claim() has returned true: by its name on the
    // session bus, or only by running into one of its locks; none when it runs unguarded.
    enum class Guard { none, sessionBus, lock };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is now the session's instance. False when another one runs: it has
    // been asked to show itself (where a bus allows), and this process should end with status 0.
    // Where neither a bus nor a safe folder for a lock is there, the program runs unguarded (true).
    // A runtime folder is safe when it is a folder of this user's that others may not write to;
    // through a symlink, a folder of this user's that only they may enter (mode 0700). The state
    // folder is made when missing, and used when it is this user's.
    // `answerTimeoutMs` bounds the wait for a running instance that does not answer.
    // `platformData` goes with the request to show itself (the launch's activation tokens, see
    // takeLaunchTokens()).
    bool claim(int answerTimeoutMs = 25000, const QVariantMap& platformData = QVariantMap());

    Guard guard() const { return guard_; }
    // True when this instance holds the lock in the runtime folder (on a bus as well).
    bool holdsRuntimeLock() const { return lock_.valid(); }
    // True when this instance holds the lock in the state folder.
    bool holdsStateLock() const { return stateLock_.valid(); }

    // The bus name and object of the running instance.
    static QString busName();
    static QString objectPath();
    static QString lockFileName();
    // The lock in the state folder: $XDG_STATE_HOME/halvory/instance.lock.
    static QString stateLockPath();

signals:
    // A later launch asked this instance to show itself, with the platform data of its Activate
    // call (its activation tokens). Emitted from the event loop, after whatever was queued before
    // the request arrived (the launch, say).
    void activated(const QVariantMap& platformData);

private:
    enum class BusAnswer { claimed, another, unusable };
    BusAnswer claimBusName(int answerTimeoutMs, const QVariantMap& platformData);
    void releaseBusName();
    enum class LockAnswer { taken, heldByAnother, unavailable };
    // Locks the file in the runtime folder.
    LockAnswer claimRuntimeLock();
    LockAnswer claimStateLock();

    Guard guard_ = Guard::none;
    bool ownsBusName_ = false;
    UniqueFd lock_;
    UniqueFd stateLock_;
};
