#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <memory>

namespace kestrova::test {

struct LoopbackResponse {
    int status = 0;  // 0: no answer (refused, closed, timed out)
    QByteArray body;

    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// A blocking HTTP/1.1 client on one keep-alive connection, for one thread: it needs no event
// loop and adds next to nothing to a request's time, so tests can drive a service process in
// plain sequence and the benchmark can measure the service rather than the client. A closed
// connection is opened again on the next request.
class LoopbackHttpClient {
public:
    LoopbackHttpClient(QString host, int port,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Connections from now on leave from this local address (another of the loopback's, such
    // as 127.0.0.2), so the service can tell this client's requests from others'.
    void setSourceAddress(QString address) { source_ = std::move(address); }
    ~LoopbackHttpClient();
    LoopbackHttpClient(const LoopbackHttpClient&) = delete;
    LoopbackHttpClient& operator=(const LoopbackHttpClient&) = delete;

    // `path` is absolute ("/api/vault/items?since=…"); a non-empty `bearer` becomes the
    // Authorization header, a non-null `body` is sent as JSON.
    LoopbackResponse request(const QByteArray& method, const QString& path,
                             const QByteArray& body = {}, const QString& bearer = {});

    LoopbackResponse get(const QString& path, const QString& bearer = {}) {
        return request("GET", path, {}, bearer);
    }
    LoopbackResponse send(const QByteArray& method, const QString& path, const QJsonDocument& body,
                          const QString& bearer = {}) {
        return request(method, path, body.toJson(QJsonDocument::Compact), bearer);
    }

private:
    bool connectIfNeeded();
    bool readHead(int& status, qint64& length, bool& chunked, bool& close);
    bool readLine(QByteArray& line);
    bool readExactly(qint64 size, QByteArray& into);
    bool readChunked(QByteArray& into);

    QString host_;
    int port_;
    int timeoutMs_;
    QString source_;
    std::unique_ptr<QTcpSocket> socket_;
};

}  // namespace kestrova::test
