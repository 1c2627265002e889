/*
 * Wraps one accepted socket descriptor, plain or TLS through OpenSSL, for a worker that reads
 * requests and writes answers under deadlines. readSome() and writeSome() make one attempt each
 * and report done, closed, failed, or which readiness to wait for. wait() polls for that readiness
 * under a QDeadlineTimer and, when stoppable, also watches stopSignal_ so that a stopping service
 * can interrupt. receive() appends to input_, which callers read through unread() and mark with
 * consume(), and send() writes everything with a stall timeout renewed on progress. For TLS,
 * acceptTls() must succeed before any read or write, since tls_ decides which path each I/O call
 * takes.
 */
#include "Connection.h"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova::server {

namespace {

// The amount receive() asks for per read: input_ grows by this much before each read and is cut
// back to what arrived.
constexpr qsizetype readChunk = 16 * 1024;
// What lingeringClose() drops at most.
constexpr qsizetype lingerBytes = 256 * 1024;

// The port is taken from the family-specific struct and converted from network to host byte order.
QHostAddress addressOf(const sockaddr_storage& address, quint16& port) {
    QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        // A dual-stack socket reports IPv4 peers as ::ffff:a.b.c.d; limits and logs use the
        // IPv4 form, as a client would write it.
        bool mapped = false;
        const quint32 v4 = host.toIPv4Address(&mapped);
        if (mapped) host = QHostAddress(v4);
    } else {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    return host;
}

// Takes the oldest queued OpenSSL error and clears the rest. It returns an empty string when the
// queue was empty, so callers can substitute their own text.
QString sslReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return {};
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

}  // namespace

// The descriptor is owned from here on and closed by the destructor; a failed getpeername leaves
// peer_ and peerPort_ unset.
Connection::Connection(int fd, int stopSignal) : fd_(fd), stopSignal_(stopSignal) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        peer_ = addressOf(address, peerPort_);
}

// SSL_free leaves the socket descriptor open, so it is closed separately afterwards.
Connection::~Connection() {
    if (tls_ != nullptr) SSL_free(tls_);
    ::close(fd_);
}

// Gives an empty QHostAddress when getsockname fails; localPort() gives 0 in that case.
QHostAddress Connection::localAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    quint16 port = 0;
    return addressOf(address, port);
}

quint16 Connection::localPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    quint16 port = 0;
    addressOf(address, port);
    return port;
}

// Runs the server side of the handshake, waiting in a stoppable wait() for whichever readiness
// OpenSSL asks for until the deadline. On failure `reason` gets OpenSSL's text or, when none was
// queued, a description by error kind. tls_ stays set either way, for the destructor to free.
bool Connection::acceptTls(SSL_CTX& context, const QDeadlineTimer& deadline, QString& reason) {
    // Clears stale errors so that sslReason() reports only this handshake's.
    ERR_clear_error();
    tls_ = SSL_new(&context);
    if (tls_ == nullptr || SSL_set_fd(tls_, fd_) != 1) {
        reason = sslReason();
        return false;
    }
    SSL_set_accept_state(tls_);
    for (;;) {
        const int result = SSL_do_handshake(tls_);
        if (result == 1) return true;
        const int error = SSL_get_error(tls_, result);
        Wait waited = Wait::failed;
        if (error == SSL_ERROR_WANT_READ) {
            waited = wait(Io::wantRead, deadline, true);
        } else if (error == SSL_ERROR_WANT_WRITE) {
            waited = wait(Io::wantWrite, deadline, true);
        } else {
            reason = sslReason();
            if (reason.isEmpty()) {
                reason = error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL
                             ? QStringLiteral("the connection closed during the handshake")
                             : QStringLiteral("TLS error %1").arg(error);
            }
            return false;
        }
        if (waited == Wait::timedOut) {
            reason = QStringLiteral("the handshake did not complete in time");
            return false;
        }
        if (waited != Wait::ready) {
            reason = QStringLiteral("the service is stopping");
            return false;
        }
    }
}

// The bytes received but not yet consumed, i.e. input_ past consumed_.
QByteArrayView Connection::unread() const {
    return QByteArrayView(input_).sliced(consumed_);
}

// Clamps to the unread bytes: consuming 10 with 4 left takes 4. Once everything is consumed, the
// buffer is emptied so it does not grow across requests.
void Connection::consume(qsizetype count) {
    consumed_ += std::min(count, input_.size() - consumed_);
    if (consumed_ == input_.size()) {
        input_.clear();
        consumed_ = 0;
    }
}

// Waits for at least one more read behind the unread bytes, until data arrives, the deadline
// passes or a stop comes. On any result but ready, input_ is cut back to its bytes from before the
// call, so unread() is unchanged apart from the compaction.
Connection::Wait Connection::receive(const QDeadlineTimer& deadline, bool stoppable) {
    // The bytes already taken go before more are read behind them.
    if (consumed_ > 0) {
        input_.remove(0, consumed_);
        consumed_ = 0;
    }
    const qsizetype start = input_.size();
    // Growing by a full chunk lets readSome() write straight into the buffer: with 100 unread
    // bytes input_ becomes 16484 long, then is cut to 100 plus what arrived.
    input_.resize(start + readChunk);
    for (;;) {
        qsizetype count = 0;
        const Io io = readSome(input_.data() + start, readChunk, count);
        if (io == Io::done) {
            input_.resize(start + count);
            return Wait::ready;
        }
        if (io == Io::closed || io == Io::failed) {
            input_.resize(start);
            return io == Io::closed ? Wait::closed : Wait::failed;
        }
        const Wait waited = wait(io, deadline, stoppable);
        if (waited != Wait::ready) {
            input_.resize(start);
            return waited;
        }
    }
}

// stallMs bounds each wait for progress rather than the whole send: every successful write
// restarts the timer, so a slow but steady peer may take longer in total. These waits are never
// stoppable.
bool Connection::send(QByteArrayView bytes, int stallMs) {
    qsizetype sent = 0;
    QDeadlineTimer deadline(stallMs);
    while (sent < bytes.size()) {
        qsizetype count = 0;
        const Io io = writeSome(bytes.data() + sent, bytes.size() - sent, count);
        if (io == Io::done) {
            sent += count;
            deadline.setRemainingTime(stallMs);
            continue;
        }
        if (io == Io::closed || io == Io::failed) return false;
        if (wait(io, deadline, false) != Wait::ready) return false;
    }
    return true;
}

// After TLS close_notify and a write shutdown, reads and drops whatever the peer still sends, up
// to lingerBytes or lingerMs, so that unread data does not make the kernel reset the connection
// over the answer just sent.
void Connection::lingeringClose(int lingerMs) {
    if (tls_ != nullptr) {
        ERR_clear_error();
        SSL_shutdown(tls_);  // sends close_notify; the peer's answer to it is not awaited
        ERR_clear_error();
    }
    ::shutdown(fd_, SHUT_WR);
    // Nothing more arrived: nothing can provoke a reset.
    pollfd pending{fd_, POLLIN, 0};
    // A poll with timeout 0 only looks at what is pending without waiting.
    if (unread().isEmpty() && ::poll(&pending, 1, 0) == 0) return;
    const QDeadlineTimer deadline(lingerMs);
    char sink[4096];
    qsizetype dropped = 0;
    while (dropped < lingerBytes) {
        const ssize_t count = ::recv(fd_, sink, sizeof sink, 0);
        if (count > 0) {
            dropped += count;
            continue;
        }
        // A zero return (the peer finished) or a real error ends the lingering; only would-block
        // and interrupted calls wait for more.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
        if (wait(Io::wantRead, deadline, false) != Wait::ready) return;
    }
}

// One read through TLS or the raw socket; count is set only on done. A TLS read may need to write
// first, which SSL_ERROR_WANT_WRITE reports.
Connection::Io Connection::readSome(char* data, qsizetype size, qsizetype& count) {
    if (tls_ != nullptr) {
        ERR_clear_error();
        const int result = SSL_read(tls_, data, static_cast<int>(size));
        if (result > 0) {
            count = result;
            return Io::done;
        }
        switch (SSL_get_error(tls_, result)) {
            case SSL_ERROR_WANT_READ:
                return Io::wantRead;
            case SSL_ERROR_WANT_WRITE:
                return Io::wantWrite;
            // Only the peer's close_notify counts as a clean close; other errors, a TCP close
            // without it among them, count as failed.
            case SSL_ERROR_ZERO_RETURN:
                return Io::closed;
            default:
                ERR_clear_error();
                return Io::failed;
        }
    }
    const ssize_t result = ::recv(fd_, data, static_cast<size_t>(size), 0);
    if (result > 0) {
        count = result;
        return Io::done;
    }
    if (result == 0) return Io::closed;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Io::wantRead;
    return Io::failed;
}

Connection::Io Connection::writeSome(const char* data, qsizetype size, qsizetype& count) {
    if (tls_ != nullptr) {
        ERR_clear_error();
        const int result =
            SSL_write(tls_, data, static_cast<int>(std::min<qsizetype>(size, 1 << 30)));
        if (result > 0) {
            count = result;
            return Io::done;
        }
        switch (SSL_get_error(tls_, result)) {
            case SSL_ERROR_WANT_READ:
                return Io::wantRead;
            case SSL_ERROR_WANT_WRITE:
                return Io::wantWrite;
            default:
                ERR_clear_error();
                return Io::failed;
        }
    }
    // MSG_NOSIGNAL: a peer that went away is an error here, not a signal to the process.
    const ssize_t result = ::send(fd_, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (result >= 0) {
        count = result;
        return Io::done;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Io::wantWrite;
    return Io::failed;
}

// Polls fd_ for the wanted direction and, when stoppable, stopSignal_ for input. Each poll lasts
// at most 60 seconds or the remaining time, while an infinite deadline (remaining < 0) polls
// without a timeout. A timeout or EINTR loops back to check the deadline again, and a stop takes
// precedence over socket readiness.
Connection::Wait Connection::wait(Io want, const QDeadlineTimer& deadline, bool stoppable) const {
    pollfd watched[2] = {{fd_, static_cast<short>(want == Io::wantWrite ? POLLOUT : POLLIN), 0},
                         {stopSignal_, POLLIN, 0}};
    // Polling only the first entry leaves the stop descriptor out entirely.
    const nfds_t count = stoppable ? 2 : 1;
    for (;;) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0) return Wait::timedOut;
        const int result =
            ::poll(watched, count,
                   remaining < 0 ? -1 : static_cast<int>(std::min<qint64>(remaining, 60'000)));
        if (result < 0) {
            if (errno == EINTR) continue;
            return Wait::failed;
        }
        if (result == 0) continue;  // the deadline is checked again at the top
        if (stoppable && (watched[1].revents & POLLIN) != 0) return Wait::stopped;
        // An error or hang-up is reported by the read or write that follows.
        if (watched[0].revents != 0) return Wait::ready;
    }
}

}  // namespace kestrova::server
