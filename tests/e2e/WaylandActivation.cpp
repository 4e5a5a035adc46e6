// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WaylandActivation.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Object ids this client gives out, in the order it creates them.
constexpr uint32_t kDisplay = 1;
// The ids follow one another without gaps because the compositor refuses a new id that skips ahead
// of those in use. They count within one connection, so the next connection starts over.
constexpr uint32_t kRegistry = 2;
constexpr uint32_t kSync = 3;
constexpr uint32_t kActivation = 4;
constexpr uint32_t kToken = 5;
// Shares 4 with kActivation: a connection here binds either the activation global or the fake
// input, so the two never meet on one socket.
constexpr uint32_t kFakeInput = 4;
// Limits one wait in Connection::next(), not a whole exchange: data that arrives starts the time
// anew.
constexpr int kTimeoutMs = 10000;

// One request: object, size and opcode, then the arguments, each padded to four bytes.
class Request {
public:
    Request(uint32_t object, uint16_t opcode) : object_(object), opcode_(opcode) {}
    // Wayland's signed 24.8 fixed point: 1.5 goes out as 384. The step through int32_t keeps the
    // sign, so -1 becomes 0xffffff00.
    Request& fixed(double value) { return uint(uint32_t(int32_t(value * 256))); }
    Request& uint(uint32_t value) {
        body_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    // The length counts the closing NUL but not the padding: "halvory tests" has 13 characters, so
    // 14 is written, then 14 bytes and two of padding. Padding by the size of the whole body works
    // because the arguments before it also end on a multiple of four.
    Request& string(const QByteArray& text) {
        uint(uint32_t(text.size() + 1));
        body_.append(text);
        body_.append('\0');
        while (body_.size() % 4 != 0)
            body_.append('\0');
        return *this;
    }
    QByteArray bytes() const {
        QByteArray out;
        // The size counts the 8 header bytes and sits in the upper 16 bits. A request with one
        // uint has 12 bytes, so with opcode 1 the word is 0x000c0001, in the host's byte order as
        // the protocol wants.
        const uint32_t sizeAndOpcode = uint32_t(8 + body_.size()) << 16 | opcode_;
        out.append(reinterpret_cast<const char*>(&object_), 4);
        out.append(reinterpret_cast<const char*>(&sizeAndOpcode), 4);
        return out + body_;
    }

private:
    uint32_t object_;
    uint16_t opcode_;
    QByteArray body_;
};

// One message from the compositor with its header taken off, so offsets count from the first
// argument. The default object 0 matches no id of this client, which lets a loop test an event
// before one is read.
struct Event {
    uint32_t object = 0;
    uint16_t opcode = 0;
    QByteArray body;

    uint32_t uintAt(qsizetype offset) const {
        uint32_t value = 0;
        if (offset + 4 <= body.size())
            std::memcpy(&value, body.constData() + offset, 4);
        return value;
    }
    // The string at `offset`; `next` is where the argument after it starts.
    QByteArray stringAt(qsizetype offset, qsizetype* next = nullptr) const {
        const uint32_t length = uintAt(offset);
        // Rounds the text up to four bytes: "xdg_activation_v1" has length 18 with its NUL and
        // takes 20, so read from offset 4 the next argument starts at 28.
        if (next)
            *next = offset + 4 + ((length + 3) & ~3u);
        if (length == 0 || offset + 4 + qsizetype(length) > body.size())
            return {};
        return body.mid(offset + 4, length - 1);
    }
};

class Connection {
public:
    explicit Connection(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), name.size());
        // Going back to -1 makes connected() report the failure and keeps the destructor from
        // closing the descriptor a second time.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }

    // Reads and drops what the compositor sends until it hangs up.
    void waitForHangUp() {
        char chunk[4096];
        while (true) {
            // Blocks without a time limit and bypasses buffer_. End of stream ends the wait, and
            // so does an error other than an interrupted call.
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
        }
    }

    bool send(const Request& request) {
        const QByteArray bytes = request.bytes();
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // The kernel may take only part, hence the loop. MSG_NOSIGNAL turns a closed peer into
            // an error return, where SIGPIPE would by default end the whole test process.
            const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // The next event, or false when the compositor says nothing more within the time.
    bool next(Event* event) {
        while (true) {
            // The stream has no message boundaries: one recv may bring half an event or several.
            // What is buffered is tried first, and the socket is read only when no complete event
            // is there.
            if (buffer_.size() >= 8) {
                uint32_t header[2];
                std::memcpy(header, buffer_.constData(), 8);
                const qsizetype size = header[1] >> 16;
                // The size includes the header, so less than 8 is malformed. With 0, the remove
                // below would take nothing and the next call would read the same header again.
                if (size < 8)
                    return false;
                if (buffer_.size() >= size) {
                    event->object = header[0];
                    event->opcode = uint16_t(header[1] & 0xffff);
                    event->body = buffer_.mid(8, size - 8);
                    buffer_.remove(0, size);
                    return true;
                }
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, kTimeoutMs) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer_.append(chunk, n);
        }
    }

private:
    int fd_ = -1;
    QByteArray buffer_;
};

// Asks for the registry and finds `interface` in it; false with `error` set when it is not offered.
bool findGlobal(Connection& wayland, const QByteArray& wanted, uint32_t* name, uint32_t* version, QString* error) {
    // Requests are handled in order, so the globals on offer arrive before the done event of
    // kSync. That event tells the loop below that the list is complete.
    if (!wayland.send(Request(kDisplay, 1).uint(kRegistry)) || !wayland.send(Request(kDisplay, 0).uint(kSync)))
        return *error = QStringLiteral("the compositor hung up"), false;
    *name = 0;
    for (Event event; !(event.object == kSync && event.opcode == 0);) {
        if (!wayland.next(&event))
            return *error = QStringLiteral("no answer to the registry"), false;
        if (event.object == kRegistry && event.opcode == 0) { // wl_registry.global(name, interface, version)
            qsizetype next = 0;
            if (event.stringAt(4, &next) == wanted) {
                *name = event.uintAt(0);
                *version = event.uintAt(next);
            }
        }
    }
    if (*name == 0)
        return *error = QStringLiteral("the compositor offers no %1").arg(QString::fromLatin1(wanted)), false;
    return true;
}

// Makes a fake input device of the connection: wl_registry.bind, then authenticate (KWin lets the
// device send once it has asked).
bool bindFakeInput(Connection& wayland, QString* error) {
    uint32_t name = 0;
    uint32_t version = 0;
    if (!findGlobal(wayland, "org_kde_kwin_fake_input", &name, &version, error))
        return false;
    if (version < 4)
        return *error = QStringLiteral("org_kde_kwin_fake_input %1 has no keys").arg(version), false;
    // The new id in a bind has no fixed type, so the interface name and version go along with it.
    // Success here only means the bytes were written; a refusal shows in the round trip the
    // callers make later.
    if (!wayland.send(Request(kRegistry, 0).uint(name).string("org_kde_kwin_fake_input").uint(4).uint(kFakeInput)) ||
        !wayland.send(Request(kFakeInput, 0).string("halvory tests").string("end-to-end tests")))
        return *error = QStringLiteral("the compositor hung up"), false;
    return true;
}

// Waits until the compositor has handled every request sent before; `id` is a fresh object id.
bool roundTrip(Connection& wayland, uint32_t id, QString* error) {
    if (!wayland.send(Request(kDisplay, 0).uint(id)))
        return *error = QStringLiteral("the compositor hung up"), false;
    for (Event event;;) {
        if (!wayland.next(&event))
            return *error = QStringLiteral("no answer to the input"), false;
        if (event.object == id && event.opcode == 0)
            return true;
        // wl_display.error carries an object id at 0 and a code at 4, so its message starts at 8.
        // It is fatal to the connection, so no done event is worth waiting for.
        if (event.object == kDisplay && event.opcode == 0)
            return *error = QStringLiteral("protocol error: %1").arg(QString::fromUtf8(event.stringAt(8))), false;
    }
}

} // namespace

bool holdFakeInputDevice(const QString& socketPath, const std::function<void()>& held, QString* error) {
    Connection wayland(socketPath);
    if (!wayland.connected())
        return *error = QStringLiteral("cannot connect to %1").arg(socketPath), false;
    // The round trip comes before held() so that the callback runs after the compositor has
    // handled the bind and the authentication. 5 is the next free id after kFakeInput.
    if (!bindFakeInput(wayland, error) || !roundTrip(wayland, 5, error))
        return false;
    held();
    wayland.waitForHangUp();
    return true;
}

bool sendFakeInput(const QString& socketPath, const QStringList& steps, QString* error) {
    Connection wayland(socketPath);
    if (!wayland.connected())
        return *error = QStringLiteral("cannot connect to %1").arg(socketPath), false;
    if (!bindFakeInput(wayland, error))
        return false;
    // Turns false at the first failed write and, through the && chains, stops later steps from
    // being sent. x and y remember the last move; a button step before any move sends the pointer
    // to 0,0.
    bool sent = true;
    double x = 0;
    double y = 0;
    for (const QString& step : steps) {
        // "move 640 400" gives three words and sends 163840 and 102400 as fixed numbers. A doubled
        // space adds an empty word, so such a step ends in the error below.
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("move") && words.size() == 3) {
            x = words[1].toDouble();
            y = words[2].toDouble();
            sent = sent && wayland.send(Request(kFakeInput, 9).fixed(x).fixed(y));
        } else if ((words.value(0) == QLatin1String("press") || words.value(0) == QLatin1String("release")) &&
                   words.size() == 2) {
            // KWin 5.27 ends a pointer frame for motion only: the same place again sends the button on.
            sent =
                sent &&
                wayland.send(Request(kFakeInput, 2).uint(words[1].toUInt()).uint(words[0] == QLatin1String("press"))) &&
                wayland.send(Request(kFakeInput, 9).fixed(x).fixed(y));
        } else if (words.value(0) == QLatin1String("tap") && words.size() == 3) {
            // touch_down, touch_up and touch_frame of one finger
            sent = sent &&
                   wayland.send(Request(kFakeInput, 4).uint(0).fixed(words[1].toDouble()).fixed(words[2].toDouble())) &&
                   wayland.send(Request(kFakeInput, 8)) && wayland.send(Request(kFakeInput, 6).uint(0)) &&
                   wayland.send(Request(kFakeInput, 8));
        } else if (words.value(0) == QLatin1String("key") && words.size() == 2) {
            sent = sent && wayland.send(Request(kFakeInput, 10).uint(words[1].toUInt()).uint(1)) &&
                   wayland.send(Request(kFakeInput, 10).uint(words[1].toUInt()).uint(0));
        } else {
            return *error = QStringLiteral("no such step: %1").arg(step), false;
        }
    }
    // A second sync: its done comes once the compositor has handled every request before it.
    if (!sent)
        return *error = QStringLiteral("the compositor hung up"), false;
    // Also brings up a protocol error that a step caused, which the writes alone do not show.
    return roundTrip(wayland, 5, error);
}

QString requestActivationToken(const QString& socketPath, const QString& appId, QString* error) {
    // A null `error` is accepted here. findGlobal writes through its pointer unchecked, so it is
    // given the local `why` instead.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    Connection wayland(socketPath);
    if (!wayland.connected())
        return fail(QStringLiteral("cannot connect to %1").arg(socketPath));

    uint32_t activationName = 0;
    uint32_t activationVersion = 0;
    QString why;
    if (!findGlobal(wayland, "xdg_activation_v1", &activationName, &activationVersion, &why))
        return fail(why);

    // wl_registry.bind, xdg_activation_v1.get_activation_token, then the token's set_app_id and commit.
    const bool asked = wayland.send(Request(kRegistry, 0)
                                        .uint(activationName)
                                        .string("xdg_activation_v1")
                                        .uint(qMin(activationVersion, 1u))
                                        .uint(kActivation)) &&
                       wayland.send(Request(kActivation, 1).uint(kToken)) &&
                       wayland.send(Request(kToken, 1).string(appId.toUtf8())) && wayland.send(Request(kToken, 3));
    if (!asked)
        return fail(QStringLiteral("the compositor hung up"));
    // Other events, such as the display's delete_id for the finished sync, are passed over. The
    // token is copied into the result before the connection closes on return.
    for (Event event;;) {
        if (!wayland.next(&event))
            return fail(QStringLiteral("no token came"));
        if (event.object == kToken && event.opcode == 0) // xdg_activation_token_v1.done(token)
            return QString::fromUtf8(event.stringAt(0));
        if (event.object == kDisplay && event.opcode == 0)
            return fail(QStringLiteral("protocol error: %1").arg(QString::fromUtf8(event.stringAt(8))));
    }
}
