/*
 * Sends HTTP/1.1 requests over one blocking QTcpSocket and parses the answers by hand. request()
 * connects if needed and writes the head and body. readHead() then reads the status line and
 * headers through readLine(). The body comes from readExactly() for a Content-Length or from
 * readChunked() for chunked encoding. Each wait for data is bounded by timeoutMs_, and a failed
 * write or read drops the socket so the next call reconnects; an answer with status 0 means none
 * came.
 */
#include "LoopbackHttpClient.h"

#include <QHostAddress>

namespace kestrova::test {

LoopbackHttpClient::LoopbackHttpClient(QString host, int port, std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port), timeoutMs_(static_cast<int>(timeout.count())) {}

LoopbackHttpClient::~LoopbackHttpClient() = default;

bool LoopbackHttpClient::connectIfNeeded() {
    // A socket that is still connected is reused; any other state, including one the peer closed,
    // gets a new socket.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) return true;
    socket_ = std::make_unique<QTcpSocket>();
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // With a source address set, the socket binds to it on any local port before connecting; a
    // failed bind counts as no connection.
    if (!source_.isEmpty() && !socket_->bind(QHostAddress(source_), 0)) return false;
    socket_->connectToHost(host_, static_cast<quint16>(port_));
    return socket_->waitForConnected(timeoutMs_);
}

LoopbackResponse LoopbackHttpClient::request(const QByteArray& method, const QString& path,
                                             const QByteArray& body, const QString& bearer) {
    // One retry on a fresh connection: the service may have closed an idle keep-alive
    // connection between two requests.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connectIfNeeded()) return {};
        QByteArray head = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + host_.toUtf8() +
                          ':' + QByteArray::number(port_) + "\r\nConnection: keep-alive\r\n";
        if (!bearer.isEmpty()) head += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
        // The null body from get() sends no Content-Type, while an empty non-null body is still
        // labelled JSON; Content-Length is written in both cases, as 0.
        if (!body.isNull()) head += "Content-Type: application/json\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        socket_->write(head + body);
        // The write counts as failed only when the wait ends with bytes still unsent; the loop
        // then retries on a fresh connection.
        if (!socket_->waitForBytesWritten(timeoutMs_) && socket_->bytesToWrite() > 0) {
            socket_.reset();
            continue;
        }
        LoopbackResponse response;
        // Stays -1 without a Content-Length header, and without chunked encoding either, the body
        // is then read as empty.
        qint64 length = -1;
        bool chunked = false;
        bool close = false;
        // A head that cannot be read is retried, unlike a broken body below, which gives up at
        // once.
        if (!readHead(response.status, length, chunked, close)) {
            socket_.reset();
            continue;
        }
        const bool complete = chunked ? readChunked(response.body)
                                      : readExactly(length < 0 ? 0 : length, response.body);
        if (!complete) {
            socket_.reset();
            return {};
        }
        // Connection: close from the service drops the socket, so the next request reconnects
        // instead of writing to a closing connection.
        if (close) socket_.reset();
        return response;
    }
    return {};
}

bool LoopbackHttpClient::readLine(QByteArray& line) {
    while (!socket_->canReadLine()) {
        if (socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
            return false;
        // After a timed-out wait, a full line that arrived meanwhile is still read; otherwise the
        // read fails.
        if (!socket_->waitForReadyRead(timeoutMs_)) return socket_->canReadLine() && readLine(line);
    }
    line = socket_->readLine().trimmed();
    return true;
}

bool LoopbackHttpClient::readHead(int& status, qint64& length, bool& chunked, bool& close) {
    QByteArray line;
    if (!readLine(line) || !line.startsWith("HTTP/1.")) return false;
    // The three-digit status follows "HTTP/1.x " at offset 9, e.g. "HTTP/1.1 204 No Content" gives
    // 204; a line too short gives 0.
    status = line.mid(9, 3).toInt();
    while (readLine(line)) {
        if (line.isEmpty()) return true;
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        // Values are lowercased so that "Chunked" or "Close" match as well.
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length") length = value.toLongLong();
        if (name == "transfer-encoding") chunked = value.contains("chunked");
        if (name == "connection") close = value.contains("close");
    }
    return false;
}

bool LoopbackHttpClient::readExactly(qint64 size, QByteArray& into) {
    while (into.size() < size) {
        if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(timeoutMs_)) return false;
        into += socket_->read(size - into.size());
    }
    return true;
}

bool LoopbackHttpClient::readChunked(QByteArray& into) {
    for (;;) {
        QByteArray line;
        if (!readLine(line)) return false;
        bool ok = false;
        // Chunk sizes are hexadecimal with optional extensions after ';', e.g. "1a;x=y" means 26
        // bytes.
        const qint64 size = line.split(';').front().toLongLong(&ok, 16);
        if (!ok) return false;
        if (size == 0) return readLine(line);  // no trailers are expected
        QByteArray chunk;
        // The line after each chunk's data is read and dropped as its terminator.
        if (!readExactly(size, chunk) || !readLine(line)) return false;
        into += chunk;
    }
}

}  // namespace kestrova::test
