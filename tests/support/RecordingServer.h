#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace kestrova::test {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;  // "GET", "POST", "PUT", "PATCH", "DELETE"
    QString path;       // relative to the base URL, without the query, e.g. "vault/items"
    QList<QPair<QString, QString>> query;  // decoded, in the order sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when missing
    QStringList queryKeys() const;
    QString queryValue(const QString& key) const;
    QJsonObject jsonBody() const;  // empty when the body is not a JSON object
};

// What the server does with one request.
struct ScriptedAnswer {
    enum class Kind {
        respond,      // status, headers and body as given
        passThrough,  // the fallback handler answers (used to delay the stateful service)
        breakOff,     // a 200 head promising more body than is sent, then the connection closes
        close,        // the connection closes before any answer
        hang,         // no answer until the client gives up
        raw,          // these exact bytes, then the connection closes
    };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};

    static ScriptedAnswer json(int status, QByteArray body);
    static ScriptedAnswer json(int status, const QJsonObject& body);
    static ScriptedAnswer message(int status, const QString& text);  // {"message": text}
    static ScriptedAnswer bytes(int status, QByteArray body, QByteArray contentType);
    static ScriptedAnswer empty(int status);
    static ScriptedAnswer redirect(int status, QByteArray location);
    static ScriptedAnswer passThrough();
    static ScriptedAnswer breakOff();
    static ScriptedAnswer close();
    static ScriptedAnswer hang();
    static ScriptedAnswer raw(QByteArray bytes);

    static ScriptedAnswer ofKind(Kind kind);  // an answer of that kind with nothing else set

    // The same answer, given only after `wait` (the request is recorded at once).
    ScriptedAnswer after(std::chrono::milliseconds wait) const;
};

// A real HTTP server on 127.0.0.1 (a free port) that records every request and answers from
// scripted one-shot answers first, then from a fallback handler (404 by default). Answers are
// written to the socket as raw HTTP, so broken and hostile answers can be scripted too.
// Lives on the thread that created it; requests are served by that thread's event loop.
class RecordingServer : public QAbstractHttpServer {
public:
    using Handler = std::function<ScriptedAnswer(const RecordedRequest&)>;

    explicit RecordingServer(QObject* parent = nullptr);
    ~RecordingServer() override;

    // http://127.0.0.1:<port>/api/ — a base path, so requests must resolve relative to it.
    QUrl baseURL() const;
    quint16 port() const { return port_; }

    // Answers the next request whose method and path match (an empty method or path matches
    // any) with `answer`, once. Several scripted answers for one route are used in order.
    void enqueue(QByteArray method, QString path, ScriptedAnswer answer);
    void clearScripted() { scripted_.clear(); }
    void setFallback(Handler handler) { fallback_ = std::move(handler); }

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    std::vector<RecordedRequest> requests(const QByteArray& method, const QString& path) const;
    void clearRequests() { requests_.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Scripted {
        QByteArray method;
        QString path;
        ScriptedAnswer answer;
    };
    RecordedRequest record(const QHttpServerRequest& request) const;
    ScriptedAnswer takeScripted(const RecordedRequest& request);
    void deliver(QPointer<QTcpSocket> socket, const ScriptedAnswer& answer);

    quint16 port_ = 0;
    std::vector<RecordedRequest> requests_;
    std::deque<Scripted> scripted_;
    Handler fallback_;
    std::vector<QPointer<QTcpSocket>> hanging_;
};

}  // namespace kestrova::test
