// The front end is cpp-httplib 0.11 (the system's libcpp-httplib, built with OpenSSL); this is
// the only file that names it. Chosen over Qt HttpServer 6.4 by bench/service/HttpChoice.cpp,
// 50 keep-alive clients on 127.0.0.1 (2 cores shared with the clients), requests per second and
// p99:
//   fixed body           Qt HttpServer 40863/s 2.1 ms     cpp-httplib 35169/s 2.3 ms
//   2 ms blocking call   Qt HttpServer   461/s 163 ms     cpp-httplib 21641/s 2.8 ms
// Qt HttpServer 6.4 runs every route on its one event loop, and the service's routes block
// (Qt SQL, a synchronous=FULL commit, Argon2): one slow request holds up all the others. It also
// reads whole bodies before any route sees them, with no limit. cpp-httplib serves each
// connection on a worker of a pool, refuses a body over the limit from its Content-Length, and
// takes the TLS context we set up with OpenSSL.
#include "HttpFrontend.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUrlQuery>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <thread>

#include "http/FrontendError.h"
#include "http/HttpResponse.h"
#include "http/Router.h"
#include "service/ServiceLog.h"

namespace kestrova::server {

namespace {

constexpr char jsonType[] = "application/json; charset=utf-8";
// A worker serves one connection at a time; the cap only bounds what one client may keep open.
constexpr size_t requestsPerConnection = 10000;

// Each worker serves one request at a time from start to end, so the time it started can live
// with the thread; the logger reads it when the answer has been written.
thread_local QElapsedTimer requestTimer;

QString sslReason() {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

bool setUpTls(SSL_CTX& context, const HttpSettings& settings, QString& failure) {
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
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

QHostAddress listenAddress(const HttpSettings& settings) {
    QHostAddress address;
    if (!address.setAddress(settings.listenAddress)) {
        throw FrontendError(QStringLiteral("the listen address \"%1\" is not an IP address")
                                .arg(settings.listenAddress));
    }
    return address;
}

std::unique_ptr<httplib::Server> makeServer(const HttpSettings& settings) {
    const QHostAddress address = listenAddress(settings);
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
        return std::make_unique<httplib::Server>();
    }
    QString failure;
    auto server = std::make_unique<httplib::SSLServer>(
        [&](SSL_CTX& context) { return setUpTls(context, settings, failure); });
    if (!server->is_valid()) throw FrontendError(failure);
    return server;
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
        case 411:
            return QStringLiteral("Нужен заголовок Content-Length.");
        case 413:
            return QStringLiteral("Слишком большой запрос.");
        case 414:
            return QStringLiteral("Слишком длинный адрес запроса.");
        case 500:
            return QStringLiteral("Внутренняя ошибка сервера.");
        default:
            return QStringLiteral("Некорректный запрос.");
    }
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

}  // namespace

struct HttpFrontend::Impl {
    Impl(const Router& r, HttpSettings s, ServiceLog& l)
        : router(r), settings(std::move(s)), basePath(settings.basePath.toUtf8()), log(l) {}

    void configure(httplib::Server& server);
    void serve(const httplib::Request& in, httplib::Response& out) const;
    bool tooLarge(const httplib::Request& in) const;

    const Router& router;
    HttpSettings settings;
    QByteArray basePath;
    ServiceLog& log;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    quint16 port = 0;
};

void HttpFrontend::Impl::configure(httplib::Server& target) {
    const auto workers = static_cast<size_t>(std::max(1, settings.workerThreads));
    target.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    target.set_payload_max_length(static_cast<size_t>(settings.bodyLimitBytes));
    target.set_keep_alive_max_count(requestsPerConnection);
    target.set_keep_alive_timeout(settings.keepAliveSeconds);
    target.set_tcp_nodelay(true);
    target.set_default_headers({{"Cache-Control", "no-store"}});
    target.set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& out) {
        requestTimer.start();
        // A chunked body has no length to check before reading it: refuse the form.
        if (!in.has_header("Transfer-Encoding")) return httplib::Server::HandlerResponse::Unhandled;
        answer(out, HttpResponse::error(411, messageFor(411)));
        out.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    // With "Expect: 100-continue" an oversized body is refused before the client sends it.
    target.set_expect_100_continue_handler(
        [this](const httplib::Request& in, httplib::Response& out) {
            if (!tooLarge(in)) return 100;
            answer(out, HttpResponse::error(413, messageFor(413)));
            return 413;
        });
    // Every method and path reaches the router, which knows the routes.
    const httplib::Server::Handler handler = [this](const httplib::Request& in,
                                                    httplib::Response& out) { serve(in, out); };
    target.Get(".*", handler);
    target.Post(".*", handler);
    target.Put(".*", handler);
    target.Patch(".*", handler);
    target.Delete(".*", handler);
    target.Options(".*", handler);
    target.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& out) {
            if (!out.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            answer(out, HttpResponse::error(out.status, messageFor(out.status)));
            return httplib::Server::HandlerResponse::Handled;
        }));
    target.set_exception_handler(
        [](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
            answer(out, HttpResponse::error(500, messageFor(500)));
        });
    target.set_logger([this](const httplib::Request& in, const httplib::Response& out) {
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

HttpFrontend::HttpFrontend(const Router& router, HttpSettings settings, ServiceLog& log)
    : impl_(std::make_unique<Impl>(router, std::move(settings), log)) {}

HttpFrontend::~HttpFrontend() {
    stop();
}

void HttpFrontend::start() {
    if (impl_->server) return;
    std::unique_ptr<httplib::Server> server = makeServer(impl_->settings);
    impl_->configure(*server);
    const std::string host = impl_->settings.listenAddress.toStdString();
    int port = impl_->settings.port;
    if (port == 0) {
        port = server->bind_to_any_port(host);
    } else if (!server->bind_to_port(host, port)) {
        port = -1;
    }
    if (port <= 0) {
        throw FrontendError(QStringLiteral("cannot listen on %1 port %2: the address is in use "
                                           "or not available")
                                .arg(impl_->settings.listenAddress)
                                .arg(impl_->settings.port));
    }
    impl_->port = static_cast<quint16>(port);
    impl_->server = std::move(server);
    httplib::Server* running = impl_->server.get();
    impl_->listener = std::thread([running] { running->listen_after_bind(); });
    // The library's stop() does nothing until the listener runs: wait for it, so that a stop
    // right after start is never lost.
    while (!running->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpFrontend::stop() {
    if (!impl_->server) return;
    impl_->server->stop();
    if (impl_->listener.joinable()) impl_->listener.join();
    impl_->server.reset();
}

quint16 HttpFrontend::port() const {
    return impl_->port;
}

bool HttpFrontend::secure() const {
    return !impl_->settings.certificateFile.isEmpty();
}

}  // namespace kestrova::server
