#include "SingleInstance.h"

#include "AppId.h"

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
        Q_UNUSED(platformData)
        // Queued once more, so that a request that came during start-up waits for the launch.
        QMetaObject::invokeMethod(
            instance_, [instance = instance_] { emit instance->activated(); }, Qt::QueuedConnection);
    }

private:
    SingleInstance* instance_;
};

// The runtime folder when it is a real folder of ours that nobody else may write to; -1 otherwise.
int openRuntimeDir() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    if (!path.startsWith('/'))
        return -1;
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (lockFd_ >= 0)
        close(lockFd_);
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

bool SingleInstance::claim(int answerTimeoutMs) {
    switch (claimBusName(answerTimeoutMs)) {
    case BusAnswer::claimed:
        guard_ = Guard::sessionBus;
        return true;
    case BusAnswer::another:
        return false;
    case BusAnswer::unusable:
        break;
    }
    return claimRuntimeLock();
}

SingleInstance::BusAnswer SingleInstance::claimBusName(int answerTimeoutMs) {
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
        if (request.value() == QDBusConnectionInterface::ServiceRegistered)
            return BusAnswer::claimed;
        if (request.value() != QDBusConnectionInterface::ServiceNotRegistered)
            break;

        const QDBusReply<QString> owner = daemon->serviceOwner(busName());
        if (!owner.isValid())
            continue; // it went away in between: try again
        QDBusMessage activate = QDBusMessage::createMethodCall(
            owner.value(), objectPath(), QLatin1String(kApplicationInterface), QStringLiteral("Activate"));
        activate << QVariantMap();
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

bool SingleInstance::claimRuntimeLock() {
    const int dir = openRuntimeDir();
    if (dir < 0)
        return true; // nowhere safe to keep a lock: better unguarded than not at all
    const QByteArray name = QFile::encodeName(lockFileName());
    // Never through a symlink, never blocking on a FIFO, never handed to child processes.
    const int fd =
        openat(dir, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    close(dir);
    if (fd < 0)
        return true;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return true;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return !held;
    }
    lockFd_ = fd;
    guard_ = Guard::runtimeLock;
    return true;
}

#include "SingleInstance.moc"
