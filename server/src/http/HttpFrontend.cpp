// The front end is cpp-httplib 0.11 (the system's libcpp-httplib, built with OpenSSL); this is
// the only file that names it. Chosen over Qt HttpServer 6.4 by bench/service/HttpChoice.cpp,
// 50 keep-alive clients on 127.0.0.1 (2 cores shared with the clients), requests per second and
// p99:
//   fixed body           Qt HttpServer 40863/s 2.1 ms     cpp-httplib 35169/s 2.3 ms
//   2 ms blocking call   Qt HttpServer   461/s 163 ms     cpp-httplib 21641/s 2.8 ms
// Qt HttpServer 6.4 runs every route on its one event loop, and the service's routes block
// (Qt SQL, a synchronous=FULL commit, Argon2): one slow request holds up all the others. It also
// reads whole bodies before any route sees them, with no limit.
//
// The library parses each request, routes it and writes the answer; the connections are the
// front end's own (ConnectionListener, Connection, RequestHead). The library's own listener
// gives a client as long as it keeps sending a byte now and then, reads a request head of any
// size, queues connections without bound and does its TLS handshake where nobody can see it
// fail. Here a head must arrive whole within a deadline and within 64 KiB and 100 fields, a body
// within a deadline of its own, one client address holds a bounded number of connections, the
// queue for the workers is bounded, and a failed handshake is logged.
#include "HttpFrontend.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <cstring>

#include "common/ServiceLog.h"
#include "http/Connection.h"
#include "http/ConnectionListener.h"
#include "http/FrontendError.h"
#include "http/HttpResponse.h"
#include "http/RequestHead.h"
#include "http/Router.h"

namespace kestrova::server {

namespace {
Q_LOGGING_CATEGORY(frontendLog, "kestrova.sync.http")

constexpr char jsonType[] = "application/json; charset=utf-8";
// A worker serves one connection at a time; the cap only bounds what one client may keep open.
constexpr size_t requestsPerConnection = 10000;
// An answer the peer takes nothing of for this long is abandoned, with its connection.
constexpr int writeStallMs = 5000;
// After an answer that ends a connection: how long to drop what the peer still sends.
constexpr int lingerMs = 1000;
// A refusal is answered by one thread for every refused connection: it waits less.
constexpr int refusalHandshakeMs = 1000;
constexpr int refusalLingerMs = 200;

// Each worker serves one request at a time from start to end, so the time it started can live
// with the thread; the logger reads it when the answer has been written. Likewise whether its
// body missed its deadline, which the library only sees as a failed read (400): the answer says
// 408.
thread_local QElapsedTimer requestTimer;
thread_local bool bodyTimedOut = false;

QString sslReason() {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

bool setUpTls(SSL_CTX& context, const HttpSettings& settings, QString& failure) {
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    const QByteArray certificate = settings.certificateFile.toLocal8Bit();
    const QByteArray key = settings.keyFile.toLocal8Bit();
    if (SSL_CTX_use_certificate_chain_file(&context, certificate.constData()) != 1) {
        failure = QStringLiteral("cannot load the TLS certificate %1: %2")
                      .arg(settings.certificateFile, sslReason());
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(&context, key.constData(), SSL_FILETYPE_PEM) != 1) {
        failure =
            QStringLiteral("cannot load the TLS key %1: %2").arg(settings.keyFile, sslReason());
        return false;
    }
    if (SSL_CTX_check_private_key(&context) != 1) {
        failure = QStringLiteral("the TLS key %1 does not belong to the certificate %2")
                      .arg(settings.keyFile, settings.certificateFile);
        return false;
    }
    return true;
}

struct TlsContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsContextFree>;

QHostAddress listenAddress(const HttpSettings& settings) {
    QHostAddress address;
    if (!address.setAddress(settings.listenAddress)) {
        throw FrontendError(QStringLiteral("the listen address \"%1\" is not an IP address")
                                .arg(settings.listenAddress));
    }
    return address;
}

// Checks the settings; answers the TLS context for HTTPS, none for plain HTTP.
TlsContext makeTls(const HttpSettings& settings, const QHostAddress& address) {
    if (!settings.basePath.startsWith(QLatin1Char('/')) ||
        !settings.basePath.endsWith(QLatin1Char('/'))) {
        throw FrontendError(QStringLiteral("the base path \"%1\" must start and end with '/'")
                                .arg(settings.basePath));
    }
    const bool certificate = !settings.certificateFile.isEmpty();
    if (certificate != !settings.keyFile.isEmpty()) {
        throw FrontendError(QStringLiteral("HTTPS needs both a TLS certificate and a TLS key"));
    }
    if (!certificate) {
        // Plain HTTP is for a reverse proxy on the same machine; anywhere else it would carry
        // passwords and tokens in the clear.
        if (!address.isLoopback()) {
            throw FrontendError(QStringLiteral("plain HTTP is refused on %1: it is allowed only on "
                                               "a loopback address (127.0.0.0/8 or ::1); configure "
                                               "a TLS certificate and key")
                                    .arg(settings.listenAddress));
        }
        return {};
    }
    TlsContext context(SSL_CTX_new(TLS_server_method()));
    QString failure = QStringLiteral("cannot make a TLS context");
    if (!context || !setUpTls(*context, settings, failure)) throw FrontendError(failure);
    return context;
}

void answer(httplib::Response& out, const HttpResponse& response) {
    out.status = response.status;
    for (const auto& [name, value] : response.headers)
        out.set_header(name.toStdString(), value.toStdString());
    out.set_content(response.body.constData(), static_cast<size_t>(response.body.size()), jsonType);
}

// The answers the library gives itself (a request it cannot parse, a body over the limit)
// carry the same {"message": …} body as the routes' refusals.
QString messageFor(int status) {
    switch (status) {
        case 404:
            return QStringLiteral("Не найдено.");
        case 408:
            return QStringLiteral("Запрос не получен вовремя.");
        case 411:
            return QStringLiteral("Нужен заголовок Content-Length.");
        case 413:
            return QStringLiteral("Слишком большой запрос.");
        case 414:
            return QStringLiteral("Слишком длинный адрес запроса.");
        case 429:
            return QStringLiteral("Слишком много соединений. Повторите позже.");
        case 431:
            return QStringLiteral("Слишком большие заголовки запроса.");
        case 500:
            return QStringLiteral("Внутренняя ошибка сервера.");
        case 503:
            return QStringLiteral("Сервер перегружен. Повторите позже.");
        default:
            return QStringLiteral("Некорректный запрос.");
    }
}

// An answer the front end writes itself, before or instead of the library: the connection
// closes after it.
QByteArray ownAnswer(int status) {
    const QByteArray body = HttpResponse::error(status, messageFor(status)).body;
    QByteArray reason;
    switch (status) {
        case 408:
            reason = "Request Timeout";
            break;
        case 429:
            reason = "Too Many Requests";
            break;
        case 431:
            reason = "Request Header Fields Too Large";
            break;
        default:
            reason = "Service Unavailable";
            break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: " + jsonType + "\r\nCache-Control: no-store\r\nConnection: close" +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray targetPath(const std::string& target) {
    return QByteArray::fromStdString(target.substr(0, target.find('?')));
}

// Behind a reverse proxy on this machine every request comes from loopback; the address that
// the rate limits count is then the one the proxy appended last to X-Forwarded-For. Earlier
// entries are the client's own claims and are never read; the header is read at all only when
// the operator says a proxy is in front, and only from a loopback peer.
QHostAddress clientAddress(const QHostAddress& peer, const HttpRequest& request, bool trustProxy) {
    if (!trustProxy || !peer.isLoopback()) return peer;
    const QByteArray forwarded = request.header("x-forwarded-for");
    if (forwarded.isEmpty()) return peer;
    const QHostAddress last(QString::fromLatin1(forwarded.split(',').last().trimmed()));
    return last.isNull() ? peer : last;
}

HttpRequest toRequest(const httplib::Request& in, const QByteArray& basePath, bool trustProxy) {
    HttpRequest request;
    request.method = QByteArray::fromStdString(in.method);
    request.path = QString::fromUtf8(
        QByteArray::fromPercentEncoding(targetPath(in.target).mid(basePath.size())));
    const size_t query = in.target.find('?');
    if (query != std::string::npos)
        request.query = QUrlQuery(QString::fromUtf8(in.target.substr(query + 1)));
    // Repeated fields are combined into one, their values joined by commas (RFC 9110, 5.3):
    // a list such as If-Match keeps all its members, and a field that allows one value only no
    // longer reads as any value.
    for (const auto& [name, value] : in.headers) {
        const QByteArray key = QByteArray::fromStdString(name).toLower();
        const QByteArray text = QByteArray::fromStdString(value);
        const auto known = request.headers.find(key);
        if (known == request.headers.end()) {
            request.headers.insert(key, text);
        } else {
            *known += ", " + text;
        }
    }
    request.body = QByteArray::fromStdString(in.body);
    request.peer =
        clientAddress(QHostAddress(QString::fromStdString(in.remote_addr)), request, trustProxy);
    return request;
}

// The library's request handling, on the front end's own connections.
class Dispatcher final : public httplib::Server {
public:
    // Reads one request from `stream`, answers it and logs it; false when no answer could be
    // read or written. `clientCloses` is set when the request asked to close the connection.
    bool handle(httplib::Stream& stream, bool lastOnConnection, bool& clientCloses) {
        return process_request(stream, lastOnConnection, clientCloses, nullptr);
    }
};

// One request of a connection as the library reads it: the head the front end has already
// found in the connection's input, then the body the head announced as it arrives, until the
// body's deadline, and never a byte past it (what follows is the next request).
class RequestStream final : public httplib::Stream {
public:
    RequestStream(Connection& connection, qsizetype headLength, quint64 bodyLength,
                  QDeadlineTimer bodyDeadline)
        : connection_(connection),
          remaining_(static_cast<quint64>(headLength) + bodyLength),
          bodyDeadline_(bodyDeadline) {}

    bool is_readable() const override { return remaining_ > 0 && !connection_.unread().isEmpty(); }
    bool is_writable() const override { return !failed_; }

    ssize_t read(char* data, size_t size) override {
        if (remaining_ == 0 || size == 0) return 0;
        if (connection_.unread().isEmpty()) {
            const Connection::Wait waited = connection_.receive(bodyDeadline_, false);
            if (waited != Connection::Wait::ready) {
                bodyTimedOut = waited == Connection::Wait::timedOut;
                return -1;
            }
        }
        const QByteArrayView unread = connection_.unread();
        const auto count = static_cast<qsizetype>(std::min<quint64>(
            {static_cast<quint64>(size), remaining_, static_cast<quint64>(unread.size())}));
        std::memcpy(data, unread.data(), static_cast<size_t>(count));
        connection_.consume(count);
        remaining_ -= static_cast<quint64>(count);
        return count;
    }

    ssize_t write(const char* data, size_t size) override {
        if (failed_ ||
            !connection_.send(QByteArrayView(data, static_cast<qsizetype>(size)), writeStallMs)) {
            failed_ = true;  // the rest of the answer goes nowhere either
            return -1;
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.peer().toString().toStdString();
        port = connection_.peerPort();
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.localAddress().toString().toStdString();
        port = connection_.localPort();
    }
    socket_t socket() const override { return connection_.socket(); }

    // Whether the whole request was read: the next one may follow on the connection.
    bool whole() const { return remaining_ == 0; }
    // Whether writing the answer failed: the connection is of no more use.
    bool failed() const { return failed_; }

private:
    Connection& connection_;
    quint64 remaining_;  // bytes of this request not yet read
    QDeadlineTimer bodyDeadline_;
    bool failed_ = false;
};

}  // namespace

struct HttpFrontend::Impl {
    Impl(const Router& r, HttpSettings s, ServiceLog& l)
        : router(r), settings(std::move(s)), basePath(settings.basePath.toUtf8()), log(l) {}

    void configure();
    void serve(const httplib::Request& in, httplib::Response& out) const;
    bool tooLarge(const httplib::Request& in) const;
    void serveConnection(Connection& connection);
    void serveRequests(Connection& connection);
    void refuseHead(Connection& connection, int status);
    void refuse(Connection& connection, ConnectionListener::Refusal refusal);
    void logHandshakeFailure(const Connection& connection, const QString& reason);

    const Router& router;
    HttpSettings settings;
    QByteArray basePath;
    ServiceLog& log;
    Dispatcher dispatcher;
    bool configured = false;
    TlsContext tls;
    std::unique_ptr<ConnectionListener> listener;
    quint16 port = 0;
};

void HttpFrontend::Impl::configure() {
    if (configured) return;
    configured = true;
    dispatcher.set_payload_max_length(static_cast<size_t>(settings.bodyLimitBytes));
    dispatcher.set_keep_alive_max_count(requestsPerConnection);
    dispatcher.set_keep_alive_timeout(settings.keepAliveSeconds);
    dispatcher.set_default_headers({{"Cache-Control", "no-store"}});
    dispatcher.set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& out) {
        // A chunked body has no length to check before reading it: refuse the form.
        if (!in.has_header("Transfer-Encoding")) return httplib::Server::HandlerResponse::Unhandled;
        answer(out, HttpResponse::error(411, messageFor(411)));
        out.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    // With "Expect: 100-continue" an oversized body is refused before the client sends it.
    dispatcher.set_expect_100_continue_handler(
        [this](const httplib::Request& in, httplib::Response& out) {
            if (!tooLarge(in)) return 100;
            answer(out, HttpResponse::error(413, messageFor(413)));
            return 413;
        });
    // Every method and path reaches the router, which knows the routes.
    const httplib::Server::Handler handler = [this](const httplib::Request& in,
                                                    httplib::Response& out) { serve(in, out); };
    dispatcher.Get(".*", handler);
    dispatcher.Post(".*", handler);
    dispatcher.Put(".*", handler);
    dispatcher.Patch(".*", handler);
    dispatcher.Delete(".*", handler);
    dispatcher.Options(".*", handler);
    dispatcher.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& out) {
            if (bodyTimedOut) {
                out.status = 408;
                out.set_header("Connection", "close");
            }
            if (!out.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            answer(out, HttpResponse::error(out.status, messageFor(out.status)));
            return httplib::Server::HandlerResponse::Handled;
        }));
    dispatcher.set_exception_handler(
        [](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
            answer(out, HttpResponse::error(500, messageFor(500)));
        });
    dispatcher.set_logger([this](const httplib::Request& in, const httplib::Response& out) {
        const qint64 elapsed = requestTimer.isValid() ? requestTimer.elapsed() : 0;
        requestTimer.invalidate();
        log.request(QByteArray::fromStdString(in.method), QString::fromUtf8(targetPath(in.target)),
                    out.status, elapsed, QHostAddress(QString::fromStdString(in.remote_addr)));
    });
}

bool HttpFrontend::Impl::tooLarge(const httplib::Request& in) const {
    if (!in.has_header("Content-Length")) return false;
    return in.get_header_value<uint64_t>("Content-Length") >
           static_cast<uint64_t>(settings.bodyLimitBytes);
}

void HttpFrontend::Impl::serve(const httplib::Request& in, httplib::Response& out) const {
    if (!targetPath(in.target).startsWith(basePath)) {
        answer(out, HttpResponse::error(404, messageFor(404)));
        return;
    }
    answer(out, router.dispatch(toRequest(in, basePath, settings.trustProxy)));
}

void HttpFrontend::Impl::serveConnection(Connection& connection) {
    try {
        serveRequests(connection);
    } catch (const std::exception& error) {
        qCWarning(frontendLog) << "a connection failed:" << error.what();
    } catch (...) {
        qCWarning(frontendLog) << "a connection failed";
    }
}

void HttpFrontend::Impl::serveRequests(Connection& connection) {
    const int headMs = settings.headTimeoutSeconds * 1000;
    // The first head's deadline covers the TLS handshake, too.
    QDeadlineTimer headDeadline(headMs);
    if (tls) {
        QString reason;
        if (!connection.acceptTls(*tls, headDeadline, reason)) {
            logHandshakeFailure(connection, reason);
            return;
        }
    }
    for (size_t served = 0; served < requestsPerConnection; ++served) {
        if (served > 0) {
            // Between requests the connection may idle for the keep-alive time; the next head's
            // deadline starts with its first byte.
            if (connection.unread().isEmpty() &&
                connection.receive(QDeadlineTimer(settings.keepAliveSeconds * 1000), true) !=
                    Connection::Wait::ready) {
                return;
            }
            headDeadline.setRemainingTime(headMs);
        }
        RequestHead head;
        for (;;) {
            const RequestHead::Scan scan = head.scan(connection.unread());
            if (scan == RequestHead::Scan::complete) break;
            if (scan == RequestHead::Scan::tooLarge) {
                refuseHead(connection, 431);
                return;
            }
            const Connection::Wait waited = connection.receive(headDeadline, true);
            if (waited == Connection::Wait::timedOut && !connection.unread().isEmpty()) {
                refuseHead(connection, 408);
                return;
            }
            if (waited != Connection::Wait::ready) return;
        }
        requestTimer.start();
        bodyTimedOut = false;
        const quint64 bodyLength =
            head.hasTransferEncoding() ? 0 : head.contentLength().value_or(0);
        RequestStream stream(connection, head.length(), bodyLength,
                             QDeadlineTimer(settings.bodyTimeout() * 1000));
        const bool last = served + 1 == requestsPerConnection || listener->stopping();
        bool clientCloses = false;
        const bool answered = dispatcher.handle(stream, last, clientCloses);
        if (!answered || stream.failed()) return;
        // A body left unread (refused before it was read, or not framed by a length) leaves the
        // connection where no next request can be found.
        if (!stream.whole() || head.hasTransferEncoding() || clientCloses || last) {
            connection.lingeringClose(lingerMs);
            return;
        }
    }
}

void HttpFrontend::Impl::refuseHead(Connection& connection, int status) {
    QByteArray method;
    QByteArray target;
    RequestHead::requestLine(connection.unread(), method, target);
    connection.send(ownAnswer(status), writeStallMs);
    log.request(method, QString::fromUtf8(targetPath(target.toStdString())), status, 0,
                connection.peer());
    connection.lingeringClose(lingerMs);
}

void HttpFrontend::Impl::refuse(Connection& connection, ConnectionListener::Refusal refusal) {
    const int status = refusal == ConnectionListener::Refusal::overloaded ? 503 : 429;
    if (tls) {
        QString reason;
        if (!connection.acceptTls(*tls, QDeadlineTimer(refusalHandshakeMs), reason)) {
            logHandshakeFailure(connection, reason);
            return;
        }
    }
    connection.send(ownAnswer(status), refusalHandshakeMs);
    log.event(LogLevel::info, QStringLiteral("connection refused"),
              {{QStringLiteral("peer"), connection.peer().toString()},
               {QStringLiteral("status"), status}});
    connection.lingeringClose(refusalLingerMs);
}

void HttpFrontend::Impl::logHandshakeFailure(const Connection& connection, const QString& reason) {
    log.event(LogLevel::info, QStringLiteral("tls handshake failed"),
              {{QStringLiteral("peer"), connection.peer().toString()},
               {QStringLiteral("reason"), reason}});
}

HttpFrontend::HttpFrontend(const Router& router, HttpSettings settings, ServiceLog& log)
    : impl_(std::make_unique<Impl>(router, std::move(settings), log)) {}

HttpFrontend::~HttpFrontend() {
    stop();
}

void HttpFrontend::start() {
    if (impl_->listener) return;
    const QHostAddress address = listenAddress(impl_->settings);
    impl_->tls = makeTls(impl_->settings, address);
    impl_->configure();
    // A peer that goes away while its answer is written is an error of that write, never a
    // signal that ends the process (OpenSSL writes to the socket with write(2)).
    std::signal(SIGPIPE, SIG_IGN);
    ConnectionListener::Limits limits;
    limits.workers = std::max(1, impl_->settings.workerThreads);
    limits.queueLength = impl_->settings.queueLength;
    limits.connectionsPerAddress = impl_->settings.connectionsPerAddress;
    limits.exemptLoopback = impl_->settings.trustProxy;
    Impl* impl = impl_.get();
    try {
        impl_->listener = std::make_unique<ConnectionListener>(
            address, impl_->settings.port, limits,
            [impl](Connection& connection) { impl->serveConnection(connection); },
            [impl](Connection& connection, ConnectionListener::Refusal refusal) {
                impl->refuse(connection, refusal);
            });
    } catch (const FrontendError&) {
        throw FrontendError(QStringLiteral("cannot listen on %1 port %2: the address is in use "
                                           "or not available")
                                .arg(impl_->settings.listenAddress)
                                .arg(impl_->settings.port));
    }
    impl_->port = impl_->listener->port();
    impl_->listener->start();
}

void HttpFrontend::stop() {
    if (!impl_->listener) return;
    impl_->listener->stop();
    impl_->listener.reset();
}

quint16 HttpFrontend::port() const {
    return impl_->port;
}

bool HttpFrontend::secure() const {
    return !impl_->settings.certificateFile.isEmpty();
}

}  // namespace kestrova::server
