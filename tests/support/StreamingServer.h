#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace kestrova::test {

// A raw HTTP server on 127.0.0.1 for answers too large or too slow for a scripted one: it
// answers every request with a head and then a body streamed as the client takes it, or one
// byte per `drip`. The body is spaces ending in `tail`, so it is valid JSON only when it arrives
// whole. The server stops at the end of the body or when the client goes away; nothing is
// written past `bodyBytes`, so every stream is bounded.
class StreamingServer {
public:
    struct Answer {
        QByteArray head;  // status line and headers, without the blank line that ends them
        qint64 bodyBytes = 0;
        bool closeAfterBody = false;        // a body without a length ends with the connection
        std::chrono::milliseconds drip{0};  // 0: as fast as the client reads
        QByteArray tail = R"({"guides":[]})";
    };

    explicit StreamingServer(Answer answer);
    ~StreamingServer();
    StreamingServer(const StreamingServer&) = delete;
    StreamingServer& operator=(const StreamingServer&) = delete;

    // http://127.0.0.1:<port>/api/
    QUrl baseURL() const;
    // Body bytes handed to the connection so far.
    qint64 bodyBytesSent() const { return sent_; }

private:
    void accept();
    void readRequest();
    void pump();
    QByteArray nextBodyBytes(qint64 count) const;

    Answer answer_;
    QTcpServer listener_;
    QPointer<QTcpSocket> socket_;
    QByteArray request_;
    bool answering_ = false;
    qint64 sent_ = 0;
    QTimer dripTimer_;
};

}  // namespace kestrova::test
