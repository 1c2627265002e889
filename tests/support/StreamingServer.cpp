#include "StreamingServer.h"

#include <QHostAddress>

#include <algorithm>
#include <stdexcept>

namespace kestrova::test {

namespace {

constexpr qint64 chunkBytes = 64 * 1024;
// Enough queued in the socket to keep a fast reader busy without holding the whole body here.
constexpr qint64 queuedBytes = 4 * chunkBytes;

}  // namespace

StreamingServer::StreamingServer(Answer answer) : answer_(std::move(answer)) {
    if (!listener_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("StreamingServer: cannot listen on 127.0.0.1");
    }
    QObject::connect(&listener_, &QTcpServer::newConnection, &listener_, [this] { accept(); });
    QObject::connect(&dripTimer_, &QTimer::timeout, &dripTimer_, [this] { pump(); });
}

StreamingServer::~StreamingServer() {
    dripTimer_.stop();
    if (socket_) socket_->abort();
}

QUrl StreamingServer::baseURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(listener_.serverPort()));
}

void StreamingServer::accept() {
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        // One answer at a time: a request that Qt sends again finds the stream already spent.
        if (socket_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(&listener_);
        socket_ = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { readRequest(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this] {
            if (answer_.drip.count() == 0) pump();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { dripTimer_.stop(); });
    }
}

void StreamingServer::readRequest() {
    request_ += socket_->readAll();
    // The clients under test send GET requests: the head is the whole request.
    if (answering_ || !request_.contains("\r\n\r\n")) return;
    answering_ = true;
    socket_->write(answer_.head + "\r\n\r\n");
    if (answer_.drip.count() > 0) {
        dripTimer_.start(answer_.drip);
    } else {
        pump();
    }
}

void StreamingServer::pump() {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    const qint64 perTurn = answer_.drip.count() > 0 ? 1 : queuedBytes - socket_->bytesToWrite();
    const qint64 count = std::min(perTurn, answer_.bodyBytes - sent_);
    if (count > 0) {
        socket_->write(nextBodyBytes(count));
        sent_ += count;
    }
    if (sent_ == answer_.bodyBytes) {
        dripTimer_.stop();
        if (answer_.closeAfterBody) socket_->disconnectFromHost();
    }
}

QByteArray StreamingServer::nextBodyBytes(qint64 count) const {
    QByteArray bytes(count, ' ');
    // The tail takes the last bytes of the body, wherever the chunk boundaries fall.
    const qint64 tailStart = answer_.bodyBytes - answer_.tail.size();
    for (qint64 at = std::max(sent_, tailStart); at < sent_ + count; ++at) {
        bytes[at - sent_] = answer_.tail[at - tailStart];
    }
    return bytes;
}

}  // namespace kestrova::test
