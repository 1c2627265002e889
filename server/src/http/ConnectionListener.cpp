/*
 * Runs the listener's threads around one mutex: the acceptor polls the listening socket and the
 * stop eventfd and admits each accepted socket either to the worker queue or to the refusal queue.
 * A fixed set of workers take connections from the front of the worker queue and call serve_,
 * while one refusal thread calls refuse_. perAddress_ grows in admit when a connection is queued
 * and shrinks in release after serve_ returns, so it counts queued and served connections alike.
 * stop() sets stopping_, writes the eventfd and wakes both condition variables before joining, so
 * every thread sees it whether it waits in poll or on a condition.
 */
#include "ConnectionListener.h"

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "http/FrontendError.h"

namespace kestrova::server {

namespace {

// Refusals wait for the one refusal thread; under a flood the rest are closed unanswered.
constexpr std::size_t refusalQueueLength = 64;

// Builds the sockaddr for the address's family, then calls socket, bind and listen; any failure
// closes what was opened and returns -1.
int listeningSocket(const QHostAddress& address, quint16 port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, &bytes, sizeof bytes);
        // A link-local address needs its interface scope; toUInt gives 0 for an empty or
        // non-numeric scope, which leaves the address unscoped.
        in6.sin6_scope_id = static_cast<uint32_t>(address.scopeId().toUInt());
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof in4;
    }
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // "::" serves IPv4 clients as well.
    if (v6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads back the port the kernel bound, which is the only way to learn it when port 0 was asked; 0
// when getsockname fails.
quint16 boundPort(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
}

}  // namespace

ConnectionListener::ConnectionListener(const QHostAddress& address, quint16 port, Limits limits,
                                       Serve serve, Refuse refuse)
    : limits_(limits), serve_(std::move(serve)), refuse_(std::move(refuse)) {
    listenFd_ = listeningSocket(address, port);
    if (listenFd_ < 0) {
        throw FrontendError(QStringLiteral("cannot listen on %1 port %2: %3")
                                .arg(address.toString())
                                .arg(port)
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    port_ = boundPort(listenFd_);
    // Never read here, so once stop() writes it the eventfd stays readable and wakes every poll
    // watching it.
    stopSignal_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopSignal_ < 0) {
        ::close(listenFd_);
        throw FrontendError(QStringLiteral("cannot make the front end's stop signal"));
    }
}

ConnectionListener::~ConnectionListener() {
    stop();
    ::close(listenFd_);
    ::close(stopSignal_);
}

void ConnectionListener::start() {
    // At least one worker, even when the limit is zero or negative.
    for (int i = 0; i < std::max(1, limits_.workers); ++i)
        workers_.emplace_back([this] { work(); });
    refuser_ = std::thread([this] { refuseLoop(); });
    acceptor_ = std::thread([this] { acceptLoop(); });
}

bool ConnectionListener::stopping() const {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void ConnectionListener::stop() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    const quint64 one = 1;
    // The write wakes polls on the eventfd, including the acceptor's; the notifies wake threads
    // blocked on a condition, which then see stopping_.
    [[maybe_unused]] const ssize_t written = ::write(stopSignal_, &one, sizeof one);
    ready_.notify_all();
    refusalReady_.notify_all();
    // The acceptor is joined first, so no admit can add to the queues after they are cleared
    // below.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    if (refuser_.joinable()) refuser_.join();
    const std::lock_guard lock(mutex_);
    queue_.clear();  // never served: closed unanswered
    refusals_.clear();
}

void ConnectionListener::acceptLoop() {
    pollfd watched[2] = {{listenFd_, POLLIN, 0}, {stopSignal_, POLLIN, 0}};
    for (;;) {
        // An interrupted poll retries; any other poll failure ends the acceptor.
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
        // The stop signal wins over a pending connection.
        if ((watched[1].revents & POLLIN) != 0) return;
        if ((watched[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(fd);
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: what is open must close first.
            QThread::msleep(10);
        }
    }
}

// The per-address check comes first: with connectionsPerAddress 16, an address already holding 16
// gets tooManyFromAddress even when the queue is also full. With queueLength 0 or less, every
// other connection is refused as overloaded.
void ConnectionListener::admit(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>(fd, stopSignal_);
    const QString key = addressKey(*connection);
    std::unique_lock lock(mutex_);
    std::optional<Refusal> refusal;
    const auto held = key.isEmpty() ? perAddress_.end() : perAddress_.find(key);
    if (held != perAddress_.end() && held->second >= limits_.connectionsPerAddress) {
        refusal = Refusal::tooManyFromAddress;
    } else if (queue_.size() >= static_cast<std::size_t>(std::max(0, limits_.queueLength))) {
        refusal = Refusal::overloaded;
    }
    if (refusal) {
        if (refusals_.size() < refusalQueueLength) {
            refusals_.emplace_back(std::move(connection), *refusal);
            refusalReady_.notify_one();
        }
        // Returning drops the unique_ptr, and the Connection's destructor closes the socket.
        return;  // else closed here, unanswered
    }
    // An empty key (exempt loopback) is never counted, matching release, which skips it.
    if (!key.isEmpty()) ++perAddress_[key];
    queue_.push_back(std::move(connection));
    ready_.notify_one();
}

void ConnectionListener::work() {
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // A stopping worker returns even with connections still queued; stop() drops those.
            if (stopping_) return;
            connection = std::move(queue_.front());
            queue_.pop_front();
        }
        // The key is computed while the connection still exists, because release runs only after
        // reset has closed it.
        const QString key = addressKey(*connection);
        serve_(*connection);
        // Closing before release keeps the address's count from dropping below its open
        // connections.
        connection.reset();
        release(key);
    }
}

void ConnectionListener::refuseLoop() {
    for (;;) {
        std::pair<std::unique_ptr<Connection>, Refusal> next;
        {
            std::unique_lock lock(mutex_);
            refusalReady_.wait(lock, [this] { return stopping_ || !refusals_.empty(); });
            if (stopping_) return;
            next = std::move(refusals_.front());
            refusals_.pop_front();
        }
        // Called outside the lock; while refuse_ waits on a handshake or lingers, further refusals
        // queue up to refusalQueueLength.
        refuse_(*next.first, next.second);
    }
}

void ConnectionListener::release(const QString& key) {
    if (key.isEmpty()) return;
    const std::lock_guard lock(mutex_);
    const auto it = perAddress_.find(key);
    // Erasing at zero keeps only addresses with live connections in the map.
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

QString ConnectionListener::addressKey(const Connection& connection) const {
    if (limits_.exemptLoopback && connection.peer().isLoopback()) return {};
    return connection.peer().toString();
}

}  // namespace kestrova::server
