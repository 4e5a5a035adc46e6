#pragma once

#include <QObject>

// One instance per session. The first launch owns the application id as a name on the session
// bus and answers org.freedesktop.Application.Activate there; a later launch finds that name,
// asks its owner to show itself and gives way. Without a session bus, an flock on a file in
// $XDG_RUNTIME_DIR keeps later launches out (the kernel drops it when its holder dies, so a
// crashed instance leaves nothing stale); those cannot ask the running one for anything.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What keeps a second instance out once claim() has returned true.
    enum class Guard { none, sessionBus, runtimeLock };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is now the session's instance. False when another one runs: it has
    // been asked to show itself (where a bus allows), and this process should end with status 0.
    // Where neither a bus nor a safe runtime folder is there, the program runs unguarded (true).
    // `answerTimeoutMs` bounds the wait for a running instance that does not answer.
    bool claim(int answerTimeoutMs = 25000);

    Guard guard() const { return guard_; }

    // The bus name and object of the running instance.
    static QString busName();
    static QString objectPath();
    static QString lockFileName();

signals:
    // A later launch asked this instance to show itself. Emitted from the event loop, after
    // whatever was queued before the request arrived (the launch, say).
    void activated();

private:
    enum class BusAnswer { claimed, another, unusable };
    BusAnswer claimBusName(int answerTimeoutMs);
    // Locks the file in the runtime folder; false when another holder has it.
    bool claimRuntimeLock();

    Guard guard_ = Guard::none;
    int lockFd_ = -1;
};
