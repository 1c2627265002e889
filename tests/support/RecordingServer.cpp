/*
 * A loopback HTTP server for tests that records each request and answers it with a scripted answer
 * or a fallback handler. For each request, handleRequest records it with the "/api/" prefix
 * removed and takes the first matching one-shot answer from the queue. When none matches, the
 * fallback builds the answer. The answer is then delivered at once or after a timer. Sockets are
 * held through QPointer, so a client that left during the delay gets nothing. Hung sockets stay
 * open until the server is destroyed.
 */
#include "RecordingServer.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

namespace kestrova::test {

namespace {

// Recorded paths drop this prefix, so scripts and filters match "vault/items" rather than
// "/api/vault/items"; baseURL adds it back.
const QString basePath = QStringLiteral("/api/");

// Any method not listed is recorded as "UNKNOWN", which only an empty method filter matches.
QByteArray methodName(QHttpServerRequest::Method method) {
    using M = QHttpServerRequest::Method;
    switch (method) {
        case M::Get:
            return "GET";
        case M::Put:
            return "PUT";
        case M::Delete:
            return "DELETE";
        case M::Post:
            return "POST";
        case M::Head:
            return "HEAD";
        case M::Options:
            return "OPTIONS";
        case M::Patch:
            return "PATCH";
        case M::Connect:
            return "CONNECT";
        case M::Trace:
            return "TRACE";
        default:
            return "UNKNOWN";
    }
}

// Unlisted codes get the generic phrase, e.g. 418 is written as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The status is zero-padded to three digits (7 becomes "007"). Content-Length is always computed
// from the body and written after the scripted headers.
QByteArray httpMessage(const ScriptedAnswer& answer) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status).rightJustified(3, '0') + ' ' +
                     reasonPhrase(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    out += answer.body;
    return out;
}

// An empty filter is the wildcard for both method and path.
bool matches(const QByteArray& wanted, const QByteArray& method) {
    return wanted.isEmpty() || wanted == method;
}
bool matches(const QString& wanted, const QString& path) {
    return wanted.isEmpty() || wanted == path;
}

}  // namespace

// Header names compare case-insensitively; with duplicate headers the first one wins, in header()
// too.
bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
    }
    return {};
}

QStringList RecordedRequest::queryKeys() const {
    QStringList keys;
    for (const auto& item : query) keys << item.first;
    return keys;
}

// Gives the first occurrence of the key; a missing key and an empty value both give an empty
// string.
QString RecordedRequest::queryValue(const QString& key) const {
    for (const auto& item : query) {
        if (item.first == key) return item.second;
    }
    return {};
}

// A body that is not valid JSON, or is a JSON array, yields an empty object.
QJsonObject RecordedRequest::jsonBody() const {
    return QJsonDocument::fromJson(body).object();
}

ScriptedAnswer ScriptedAnswer::json(int status, QByteArray body) {
    return bytes(status, std::move(body), "application/json");
}

ScriptedAnswer ScriptedAnswer::json(int status, const QJsonObject& body) {
    return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

ScriptedAnswer ScriptedAnswer::message(int status, const QString& text) {
    return json(status, QJsonObject{{QStringLiteral("message"), text}});
}

ScriptedAnswer ScriptedAnswer::bytes(int status, QByteArray body, QByteArray contentType) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers = {{"Content-Type", std::move(contentType)}};
    return answer;
}

ScriptedAnswer ScriptedAnswer::empty(int status) {
    ScriptedAnswer answer;
    answer.status = status;
    return answer;
}

// The redirect carries a "{}" JSON body and its Content-Type besides the Location header.
ScriptedAnswer ScriptedAnswer::redirect(int status, QByteArray location) {
    ScriptedAnswer answer = json(status, QByteArray("{}"));
    answer.headers.append({"Location", std::move(location)});
    return answer;
}

ScriptedAnswer ScriptedAnswer::ofKind(Kind kind) {
    ScriptedAnswer answer;
    answer.kind = kind;
    return answer;
}

ScriptedAnswer ScriptedAnswer::passThrough() {
    return ofKind(Kind::passThrough);
}

ScriptedAnswer ScriptedAnswer::breakOff() {
    return ofKind(Kind::breakOff);
}

ScriptedAnswer ScriptedAnswer::close() {
    return ofKind(Kind::close);
}

ScriptedAnswer ScriptedAnswer::hang() {
    return ofKind(Kind::hang);
}

ScriptedAnswer ScriptedAnswer::raw(QByteArray bytes) {
    ScriptedAnswer answer = ofKind(Kind::raw);
    answer.body = std::move(bytes);
    return answer;
}

// Replaces the delay rather than adding to it.
ScriptedAnswer ScriptedAnswer::after(std::chrono::milliseconds wait) const {
    ScriptedAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

// Port 0 lets the system choose a free port; listen returns 0 only on failure, which throws.
RecordingServer::RecordingServer(QObject* parent) : QAbstractHttpServer(parent) {
    fallback_ = [](const RecordedRequest&) {
        return ScriptedAnswer::message(404, QStringLiteral("Not found"));
    };
    port_ = listen(QHostAddress::LocalHost, 0);
    if (port_ == 0) throw std::runtime_error("RecordingServer: cannot listen on 127.0.0.1");
}

// Aborting hung sockets drops their connections, so clients stop waiting when the server goes
// away.
RecordingServer::~RecordingServer() {
    for (const QPointer<QTcpSocket>& socket : hanging_) {
        if (socket) socket->abort();
    }
}

QUrl RecordingServer::baseURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(basePath));
}

// Appended at the back and matched from the front, so an earlier entry is used first. An earlier
// wildcard entry takes any request before later route-specific ones.
void RecordingServer::enqueue(QByteArray method, QString path, ScriptedAnswer answer) {
    scripted_.push_back({std::move(method), std::move(path), std::move(answer)});
}

std::vector<RecordedRequest> RecordingServer::requests(const QByteArray& method,
                                                       const QString& path) const {
    std::vector<RecordedRequest> result;
    for (const RecordedRequest& request : requests_) {
        if (matches(method, request.method) && matches(path, request.path)) {
            result.push_back(request);
        }
    }
    return result;
}

RecordedRequest RecordingServer::record(const QHttpServerRequest& request) const {
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    recorded.path = url.path();
    if (recorded.path.startsWith(basePath)) recorded.path = recorded.path.mid(basePath.size());
    recorded.query = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    recorded.headers = request.headers();
    recorded.body = request.body();
    return recorded;
}

// Removes only the first match; with no match, passThrough hands the request to the fallback.
ScriptedAnswer RecordingServer::takeScripted(const RecordedRequest& request) {
    for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
        if (matches(it->method, request.method) && matches(it->path, request.path)) {
            ScriptedAnswer answer = std::move(it->answer);
            scripted_.erase(it);
            return answer;
        }
    }
    return ScriptedAnswer::passThrough();
}

// The request is recorded before any answer is chosen, so requests that are closed or hung still
// appear in requests().
bool RecordingServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    requests_.push_back(record(request));
    const RecordedRequest& recorded = requests_.back();
    ScriptedAnswer answer = takeScripted(recorded);
    // The passThrough delay is added to the fallback's own delay. For example,
    // passThrough().after(500ms) with a fallback answer of delay 0 answers after 500 ms.
    if (answer.kind == ScriptedAnswer::Kind::passThrough) {
        const auto wait = answer.delay;
        answer = fallback_(recorded);
        answer.delay += wait;
    }
    // The guard lets a delayed delivery see that the socket was destroyed in the meantime.
    QPointer<QTcpSocket> guarded(socket);
    if (answer.delay.count() > 0) {
        QTimer::singleShot(answer.delay, this,
                           [this, guarded, answer] { deliver(guarded, answer); });
    } else {
        deliver(guarded, answer);
    }
    return true;
}

// Drops the connection without writing any answer.
void RecordingServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    socket->disconnectFromHost();
}

// A socket that is already gone ends the delivery silently.
void RecordingServer::deliver(QPointer<QTcpSocket> socket, const ScriptedAnswer& answer) {
    if (!socket) return;
    using Kind = ScriptedAnswer::Kind;
    switch (answer.kind) {
        case Kind::respond:
        case Kind::passThrough:
            socket->write(httpMessage(answer));
            break;
        // The head promises 4096 body bytes, but only a short JSON fragment follows before the
        // close, so the client reads a truncated body.
        case Kind::breakOff:
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n"
                "{\"items\":[");
            socket->disconnectFromHost();
            break;
        case Kind::close:
            socket->disconnectFromHost();
            break;
        // Nothing is written; the socket stays open until the client gives up or the destructor
        // aborts it.
        case Kind::hang:
            hanging_.push_back(socket);
            break;
        case Kind::raw:
            socket->write(answer.body);
            socket->disconnectFromHost();
            break;
    }
}

}  // namespace kestrova::test
