#pragma once

#include <QHostAddress>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/Connection.h"

namespace kestrova::server {

// Accepts connections on one listening socket and hands each to one of a fixed number of
// workers, which serves it from start to end. What a crowd of clients, or one client opening
// connection after connection, may take is bounded: accepted connections wait for a worker in a
// queue of bounded length, and one client address holds a bounded number of connections (queued
// or served) at once. A connection beyond either bound is handed to the refusal thread, which
// answers it at once and closes it; beyond that thread's own short queue it is closed unanswered.
class ConnectionListener {
public:
    struct Limits {
        int workers = 64;
        int queueLength = 128;
        int connectionsPerAddress = 16;
        // Behind a reverse proxy on this machine every client arrives from loopback: the proxy
        // limits its clients itself, and loopback peers are not counted per address here.
        bool exemptLoopback = false;
    };
    enum class Refusal : unsigned char { overloaded, tooManyFromAddress };
    using Serve = std::function<void(Connection&)>;
    using Refuse = std::function<void(Connection&, Refusal)>;

    // Binds and listens (port 0: any free port). Throws FrontendError when it cannot.
    ConnectionListener(const QHostAddress& address, quint16 port, Limits limits, Serve serve,
                       Refuse refuse);
    // Stops first.
    ~ConnectionListener();
    ConnectionListener(const ConnectionListener&) = delete;
    ConnectionListener& operator=(const ConnectionListener&) = delete;

    quint16 port() const { return port_; }

    void start();
    // Stops accepting and waits for the workers: a request in progress is finished, a connection
    // waiting for its next request or for a worker is closed.
    void stop();
    // Readable once stop() has begun: the serving side's waits watch it.
    int stopSignal() const { return stopSignal_; }
    bool stopping() const;

private:
    void acceptLoop();
    void admit(int fd);
    void work();
    void refuseLoop();
    void release(const QString& key);
    QString addressKey(const Connection& connection) const;

    Limits limits_;
    Serve serve_;
    Refuse refuse_;
    int listenFd_ = -1;
    int stopSignal_ = -1;
    quint16 port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable refusalReady_;
    bool stopping_ = false;
    std::deque<std::unique_ptr<Connection>> queue_;
    std::deque<std::pair<std::unique_ptr<Connection>, Refusal>> refusals_;
    std::unordered_map<QString, int> perAddress_;

    std::thread acceptor_;
    std::thread refuser_;
    std::vector<std::thread> workers_;
};

}  // namespace kestrova::server
