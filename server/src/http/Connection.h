#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>

#include <openssl/ssl.h>

namespace kestrova::server {

// One accepted TCP connection, with its TLS session when the service speaks HTTPS. The socket
// is non-blocking: every wait is a poll bounded by a deadline, so no peer holds a thread longer
// than the caller allows, whatever it sends or fails to send. Waits that may be cut short also
// watch the front end's stop signal (an eventfd that stays readable once written).
class Connection {
public:
    // Takes `fd` over; closes it when destroyed.
    Connection(int fd, int stopSignal);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int socket() const { return fd_; }
    // The peer's address (an IPv4-mapped IPv6 address as IPv4) and port, and this side's.
    const QHostAddress& peer() const { return peer_; }
    quint16 peerPort() const { return peerPort_; }
    QHostAddress localAddress() const;
    quint16 localPort() const;

    // Runs the TLS handshake until `deadline`; false with OpenSSL's reason (or why the wait
    // ended) when it does not complete.
    bool acceptTls(SSL_CTX& context, const QDeadlineTimer& deadline, QString& reason);

    enum class Wait : unsigned char { ready, closed, timedOut, stopped, failed };

    // What the peer has sent and nobody has taken yet.
    QByteArrayView unread() const;
    // Takes `count` unread bytes (at most unread().size()).
    void consume(qsizetype count);
    // Reads what the peer sends next behind the unread bytes, waiting until `deadline`, and with
    // `stoppable` only until the front end stops.
    Wait receive(const QDeadlineTimer& deadline, bool stoppable);

    // Writes all of `bytes`; false when the connection fails or the peer takes nothing for
    // `stallMs` (a large answer to a slow network may take longer as a whole).
    bool send(QByteArrayView bytes, int stallMs);

    // Ends the connection without losing an answer just written: closes the sending side
    // (after TLS's close_notify) and, when the peer has sent more than was read, reads and
    // drops what it still sends for up to `lingerMs` (and 256 KiB), so that unread input does
    // not make the kernel reset the connection before the peer has read the answer.
    void lingeringClose(int lingerMs);

private:
    enum class Io : unsigned char { done, wantRead, wantWrite, closed, failed };
    Io readSome(char* data, qsizetype size, qsizetype& count);
    Io writeSome(const char* data, qsizetype size, qsizetype& count);
    Wait wait(Io want, const QDeadlineTimer& deadline, bool stoppable) const;

    int fd_;
    int stopSignal_;
    SSL* tls_ = nullptr;
    QHostAddress peer_;
    quint16 peerPort_ = 0;
    QByteArray input_;
    qsizetype consumed_ = 0;  // bytes of input_ already taken
};

}  // namespace kestrova::server
