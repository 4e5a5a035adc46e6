// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SingleInstance.h"

#include "AppId.h"
#include "FileLock.h"
#include "Home.h"
#include "UniqueFd.h"
#include "WholeFile.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kApplicationInterface[] = "org.freedesktop.Application";

// Tries of the bus name: a running instance that quits just as we ask it lets the name go, and
// the next try gets it.
constexpr int kClaimAttempts = 3;

// The freedesktop application interface at the instance's object: Activate is how another launch
// asks it to show itself. Open and ActivateAction have nothing to do here and are left out.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance* instance) : QDBusAbstractAdaptor(instance), instance_(instance) {
        setAutoRelaySignals(false);
    }

public slots:
    void Activate(const QVariantMap& platformData) {
        // Queued once more, so that a request that came during start-up waits for the launch.
        QMetaObject::invokeMethod(
            instance_, [instance = instance_, platformData] { emit instance->activated(platformData); },
            Qt::QueuedConnection);
    }

private:
    SingleInstance* instance_;
};

// The runtime folder when it is a folder of ours that nobody else may write to; through a symlink
// (a moved runtime folder), one that only we may enter. Judged on the descriptor then used, so a
// link swapped in between is judged as what it leads to. Invalid when it is not safe.
UniqueFd openRuntimeDir() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    if (!path.startsWith('/'))
        return {};
    struct stat entry {};
    const bool viaLink = ::lstat(path.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
    UniqueFd dir(openAtRetrying(AT_FDCWD, path.constData(), O_RDONLY | O_DIRECTORY));
    if (!dir)
        return {};
    struct stat info {};
    const mode_t forbidden = viaLink ? mode_t(S_IRWXG | S_IRWXO) : mode_t(S_IWGRP | S_IWOTH);
    if (::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & forbidden) != 0)
        return {};
    return dir;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    // The name goes before the lock: whoever takes the lock next finds the name free.
    releaseBusName();
}

QString SingleInstance::busName() {
    return QString::fromLatin1(kAppId);
}

QString SingleInstance::objectPath() {
    // The freedesktop convention: the application id with dots as slashes.
    return QLatin1Char('/') + busName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString SingleInstance::lockFileName() {
    return busName() + QStringLiteral(".lock");
}

QString SingleInstance::stateLockPath() {
    const QString state = stateHome();
    return state.isEmpty() ? QString() : state + QStringLiteral("/halvory/instance.lock");
}

bool SingleInstance::claim(int answerTimeoutMs, const QVariantMap& platformData) {
    // The name first: an instance on the bus owns it before it takes the lock, so a later launch on
    // the bus always reaches it by its name; one that gets the name and then meets the lock knows
    // that the running one is off the bus.
    const BusAnswer bus = claimBusName(answerTimeoutMs, platformData);
    if (bus == BusAnswer::another)
        return false;
    // The runtime folder's lock first, then the state folder's: a copy on another bus or without a
    // runtime folder meets this one at the second.
    if (claimRuntimeLock() == LockAnswer::heldByAnother || claimStateLock() == LockAnswer::heldByAnother) {
        // The running one is off this bus (or gets there only now): nothing to ask, just give way.
        lock_.reset();
        releaseBusName();
        return false;
    }
    if (bus == BusAnswer::claimed)
        guard_ = Guard::sessionBus;
    else if (lock_ || stateLock_)
        guard_ = Guard::lock;
    return true;
}

void SingleInstance::releaseBusName() {
    if (!ownsBusName_)
        return;
    ownsBusName_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface())
        bus.interface()->unregisterService(busName());
    bus.unregisterObject(objectPath());
}

SingleInstance::BusAnswer SingleInstance::claimBusName(int answerTimeoutMs, const QVariantMap& platformData) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return BusAnswer::unusable;
    // The object is there before the name, so whoever finds the name can reach it at once.
    new ApplicationAdaptor(this);
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return BusAnswer::unusable;

    QDBusConnectionInterface* daemon = bus.interface();
    for (int attempt = 0;; ++attempt) {
        // The name kept changing hands: others are starting and one of them holds it.
        if (attempt == kClaimAttempts)
            return BusAnswer::another;
        // Without queueing, exactly one of several launches at once gets the name.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> request = daemon->registerService(
            busName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!request.isValid())
            break;
        if (request.value() == QDBusConnectionInterface::ServiceRegistered) {
            ownsBusName_ = true;
            return BusAnswer::claimed;
        }
        if (request.value() != QDBusConnectionInterface::ServiceNotRegistered)
            break;

        const QDBusReply<QString> owner = daemon->serviceOwner(busName());
        if (!owner.isValid())
            continue; // it went away in between: try again
        QDBusMessage activate = QDBusMessage::createMethodCall(
            owner.value(), objectPath(), QLatin1String(kApplicationInterface), QStringLiteral("Activate"));
        activate << platformData;
        const QDBusMessage answer = bus.call(activate, QDBus::Block, answerTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return BusAnswer::another;
        // No answer: when the same instance still holds the name it runs but does not listen, and
        // a second one must not start beside it.
        const QDBusReply<QString> ownerNow = daemon->serviceOwner(busName());
        if (ownerNow.isValid() && ownerNow.value() == owner.value())
            return BusAnswer::another;
    }
    // A bus that will not give out the name: the bus-less guard then.
    bus.unregisterObject(objectPath());
    return BusAnswer::unusable;
}

SingleInstance::LockAnswer SingleInstance::claimRuntimeLock() {
    const UniqueFd dir = openRuntimeDir();
    if (!dir)
        return LockAnswer::unavailable; // nowhere safe to keep a lock: better unguarded than not at all
    const QByteArray name = QFile::encodeName(lockFileName());
    // Never through a symlink, never blocking on a FIFO.
    UniqueFd file(
        openAtRetrying(dir.get(), name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!file)
        return LockAnswer::unavailable;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return LockAnswer::unavailable;
    int locked;
    do {
        locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return errno == EWOULDBLOCK ? LockAnswer::heldByAnother : LockAnswer::unavailable;
    lock_ = std::move(file);
    return LockAnswer::taken;
}

SingleInstance::LockAnswer SingleInstance::claimStateLock() {
    const QString path = stateLockPath();
    if (path.isEmpty())
        return LockAnswer::unavailable;
    const QString folderPath = path.section(QLatin1Char('/'), 0, -2);
    if (makeFolders(folderPath) != 0)
        return LockAnswer::unavailable;
    int error = 0;
    const UniqueFd folder = openOwnFolder(QFile::encodeName(folderPath), &error);
    if (!folder)
        return LockAnswer::unavailable; // not ours: better unguarded than kept out by another
    UniqueFd file = takeFileLock(folder.get(), QFile::encodeName(path.section(QLatin1Char('/'), -1)), 0, &error);
    if (!file)
        return error == EWOULDBLOCK ? LockAnswer::heldByAnother : LockAnswer::unavailable;
    stateLock_ = std::move(file);
    return LockAnswer::taken;
}

#include "SingleInstance.moc"
