/*
 * Tests the HTTP front end against a router of test routes, reached through a
 * QNetworkAccessManager (fetch) or through a raw QTcpSocket for bytes a normal client would not
 * send (exchange). The fixture owns the clock, a log whose sink collects each line under a mutex,
 * and the router, whose slow route raises a shared flag. Each test builds an HttpFrontend from
 * these and calls start() before asking for port(). Tests that inspect the log or check refusal of
 * new connections call stop() first.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "common/ServiceClock.h"
#include "common/ServiceLog.h"
#include "config/SelfSignedCertificate.h"
#include "core/api/ServerErrorJson.h"
#include "http/FrontendError.h"
#include "http/HttpFrontend.h"
#include "http/RequestBody.h"
#include "http/Router.h"

namespace kestrova::server {
namespace {

// Set as bodyLimitBytes in every test, so the refusal case sends bodyLimit + 1 = 1025 bytes and is
// expected to get 413.
constexpr qint64 bodyLimit = 1024;

// What fetch keeps of a reply; status stays 0 when the reply carries no HTTP status, for example
// when the connection or TLS handshake failed, and error then tells why.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    // Empty when the body is not a JSON object or has no "message" string, which is how the
    // refusal test notices a body without a message.
    QString message() const {
        return QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
    }
};

// Sends one request with any method and blocks in a local event loop until the reply finishes or
// ten seconds pass, then reads the status, body, two headers and error from whatever the reply
// holds.
Answer fetch(QNetworkAccessManager& network, const QByteArray& method, const QUrl& url,
             const QByteArray& body = {}, const QSslConfiguration* tls = nullptr) {
    QNetworkRequest request(url);
    // The echo route reports this value back, and the logging test checks that it never reaches
    // the log line.
    request.setRawHeader("X-Probe", "probe-value");
    // Only requests with a body are labelled as JSON; GET and DELETE cases go without a
    // Content-Type.
    if (!body.isEmpty()) request.setRawHeader("Content-Type", "application/json");
    if (tls != nullptr) request.setSslConfiguration(*tls);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait so a server that never answers ends this call instead of hanging the test;
    // either signal quits the same loop.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.cacheControl = reply->rawHeader("Cache-Control");
    answer.error = reply->error();
    // Deleted only after all its fields are copied into the Answer.
    reply->deleteLater();
    return answer;
}

// A raw exchange for what a well-behaved client never sends: the whole answer until the
// server closes the connection (or a second passes).
QByteArray exchange(quint16 port, const QByteArray& bytes) {
    // Returns an empty answer when the connection fails within five seconds; otherwise it collects
    // reads until a second passes with nothing new or the server closes.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    while (socket.waitForReadyRead(1000)) answer += socket.readAll();
    return answer;
}

// Test routes that show what the front end hands the router.
Router testRouter(std::atomic<bool>& slowEntered) {
    // The router is built once per fixture; the lambda for the slow route holds a reference to the
    // fixture's flag, so the flag must outlive the router.
    Router router;
    router.add("GET", QStringLiteral("echo/{name}"),
               [](const HttpRequest& request, const RouteParams& params) {
                   // Echoes the decoded path and name, the decoded query value q, the X-Probe
                   // header and the peer address, so a test can see exactly what the front end
                   // handed over.
                   const QJsonObject seen{
                       {QStringLiteral("method"), QString::fromLatin1(request.method)},
                       {QStringLiteral("path"), request.path},
                       {QStringLiteral("name"), params.value(QStringLiteral("name"))},
                       {QStringLiteral("q"),
                        request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)},
                       {QStringLiteral("probe"), QString::fromLatin1(request.header("x-probe"))},
                       {QStringLiteral("peer"), request.peer.toString()}};
                   return HttpResponse::json(QJsonDocument(seen).toJson(QJsonDocument::Compact));
               });
    router.add(
        "POST", QStringLiteral("echo/{name}"), [](const HttpRequest& request, const RouteParams&) {
            // Decodes the body as a ServerError and answers 200 with its message, so malformed
            // JSON is expected to come back as 400 and a well-formed body as {"message":...}.
            return HttpResponse::error(200, RequestBody::decode<ServerError>(request).message);
        });
    router.add("GET", QStringLiteral("slow"),
               [&slowEntered](const HttpRequest&, const RouteParams&) {
                   // Set before the sleep, so a thread waiting on the flag can call stop() while
                   // this handler is still running.
                   slowEntered = true;
                   QThread::msleep(300);
                   return HttpResponse::json("{}");
               });
    return router;
}

// Members are constructed in declaration order, which matters here: log_ uses clock_, and router_
// captures slowEntered_, so both are declared ahead of their users.
class HttpFrontendTest : public ::testing::Test {
protected:
    HttpSettings plainSettings() const {
        HttpSettings settings;
        // Port 0 lets the system pick a free port; frontend.port() gives the real one after
        // start().
        settings.port = 0;
        settings.bodyLimitBytes = bodyLimit;
        settings.workerThreads = 4;
        settings.keepAliveSeconds = 1;  // stop() waits for idle connections that long
        return settings;
    }
    QUrl url(quint16 port, const QString& pathAndQuery,
             const QString& scheme = QStringLiteral("http")) const {
        // pathAndQuery must begin with "/" because it is appended directly after the port.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port).arg(pathAndQuery));
    }

    SystemServiceClock clock_;
    QList<QByteArray> logLines_;
    // Guards logLines_; the sink appends under it and each test reads under it.
    std::mutex logMutex_;
    ServiceLog log_{clock_, LogLevel::info, [this](const QByteArray& line) {
                        const std::lock_guard lock(logMutex_);
                        logLines_.append(line);
                    }};
    std::atomic<bool> slowEntered_{false};
    Router router_ = testRouter(slowEntered_);
    QNetworkAccessManager network_;
};

// "/api/echo/a%20b?q=x%26y" should reach the route as path "echo/a b" below the base path, name "a
// b" and q "x&y", while the log keeps only the encoded path without its query.
TEST_F(HttpFrontendTest, HandsTheRouterTheRequestBelowTheBasePathAndLogsItWithoutSecrets) {
    HttpFrontend frontend(router_, plainSettings(), log_);
    frontend.start();
    const Answer answer =
        fetch(network_, "GET", url(frontend.port(), QStringLiteral("/api/echo/a%20b?q=x%26y")));
    ASSERT_EQ(answer.status, 200) << answer.body.constData();
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(answer.cacheControl, "no-store");
    const QJsonObject seen = QJsonDocument::fromJson(answer.body).object();
    EXPECT_EQ(seen.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    EXPECT_EQ(seen.value(QStringLiteral("path")).toString(), QStringLiteral("echo/a b"));
    EXPECT_EQ(seen.value(QStringLiteral("name")).toString(), QStringLiteral("a b"));
    EXPECT_EQ(seen.value(QStringLiteral("q")).toString(), QStringLiteral("x&y"));
    EXPECT_EQ(seen.value(QStringLiteral("probe")).toString(), QStringLiteral("probe-value"));
    EXPECT_EQ(seen.value(QStringLiteral("peer")).toString(), QStringLiteral("127.0.0.1"));

    // Stopping first means the request is complete before the log is read; exactly one line, for
    // this request, is expected.
    frontend.stop();
    const std::lock_guard lock(logMutex_);
    ASSERT_EQ(logLines_.size(), 1);
    EXPECT_FALSE(logLines_.first().contains("x%26y")) << "a query value reached the log";
    EXPECT_FALSE(logLines_.first().contains("probe-value")) << "a header reached the log";
    const QJsonObject line = QJsonDocument::fromJson(logLines_.first()).object();
    EXPECT_EQ(line.value(QStringLiteral("event")).toString(), QStringLiteral("request"));
    EXPECT_EQ(line.value(QStringLiteral("path")).toString(), QStringLiteral("/api/echo/a%20b"));
    EXPECT_EQ(line.value(QStringLiteral("status")).toInt(), 200);
    EXPECT_EQ(line.value(QStringLiteral("peer")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(line.contains(QStringLiteral("durationMs")));
    EXPECT_TRUE(line.contains(QStringLiteral("time")));
}

// Behind a proxy the limits must count clients, not the proxy: the address the proxy appended
// last, and only when the operator said a proxy is in front (a client can write the header too).
TEST_F(HttpFrontendTest, TakesTheClientAddressFromATrustedProxyOnly) {
    const QByteArray get =
        "GET /api/echo/x HTTP/1.1\r\nHost: a\r\n"
        "X-Forwarded-For: 203.0.113.9, 198.51.100.7\r\n"
        "Connection: close\r\n\r\n";
    for (const bool trusted : {false, true}) {
        HttpSettings settings = plainSettings();
        settings.trustProxy = trusted;
        HttpFrontend frontend(router_, settings, log_);
        frontend.start();
        const QByteArray answer = exchange(frontend.port(), get);
        const QJsonObject seen =
            QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        EXPECT_EQ(seen.value(QStringLiteral("peer")).toString(),
                  trusted ? QStringLiteral("198.51.100.7") : QStringLiteral("127.0.0.1"));
        frontend.stop();
    }
}

TEST_F(HttpFrontendTest, RefusalsAreJsonWithAMessage) {
    HttpFrontend frontend(router_, plainSettings(), log_);
    frontend.start();
    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    };
    // The cases cover a path outside the base path, the base path itself, an unknown route, a
    // method the route lacks (405), truncated JSON (400), one byte over the limit (413) and a body
    // that fits (200).
    const Case cases[] = {
        {"GET", QStringLiteral("/elsewhere/echo/a"), {}, 404},
        {"GET", QStringLiteral("/api"), {}, 404},
        {"GET", QStringLiteral("/api/unknown"), {}, 404},
        {"DELETE", QStringLiteral("/api/echo/a"), {}, 405},
        {"POST", QStringLiteral("/api/echo/a"), "{\"message\": ", 400},
        {"POST", QStringLiteral("/api/echo/a"), QByteArray(bodyLimit + 1, ' '), 413},
        {"POST", QStringLiteral("/api/echo/a"), "{\"message\": \"fits\"}", 200},
    };
    // Each refusal must still be JSON with the no-store header and a non-empty message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.path.toStdString());
        const Answer answer = fetch(network_, c.method, url(frontend.port(), c.path), c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body.constData();
        EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
        EXPECT_EQ(answer.cacheControl, "no-store");
        EXPECT_FALSE(answer.message().isEmpty()) << answer.body.constData();
    }
}

// The announced 999999 bytes exceed the 1024-byte limit, so 413 must arrive although no body byte
// is ever sent.
TEST_F(HttpFrontendTest, RefusesOversizedAndUnmeasuredBodiesBeforeReadingThem) {
    HttpFrontend frontend(router_, plainSettings(), log_);
    frontend.start();
    // The client waits for "100 Continue" and never sends the body: the refusal comes first.
    const QByteArray announced =
        exchange(frontend.port(),
                 "POST /api/echo/a HTTP/1.1\r\nHost: x\r\nContent-Length: 999999\r\n"
                 "Expect: 100-continue\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(announced.startsWith("HTTP/1.1 413")) << announced.constData();
    // A chunked body has no length to check against the limit, so 411 is expected rather than an
    // attempt to read the chunks.
    const QByteArray chunked =
        exchange(frontend.port(),
                 "POST /api/echo/a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5\r\nhello\r\n");
    EXPECT_TRUE(chunked.startsWith("HTTP/1.1 411")) << chunked.constData();
    EXPECT_TRUE(chunked.contains("\"message\"")) << chunked.constData();
}

// Requests sent back to back on one connection are each read to their end and answered in
// order: a body never runs into the next request, and the next never into the body.
TEST_F(HttpFrontendTest, AnswersRequestsSentBackToBackInOrder) {
    HttpFrontend frontend(router_, plainSettings(), log_);
    frontend.start();
    // The POST carries exactly Content-Length bytes, then two GETs follow at once; the last asks
    // for close so the server ends the exchange.
    const QByteArray body = R"({"message":"first"})";
    const QByteArray answer =
        exchange(frontend.port(),
                 "POST /api/echo/a HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body +
                     "GET /api/echo/second HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET /api/echo/third HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The first answer echoes the POSTed message, the others their route name; their offsets must
    // rise in the order the requests were sent.
    const qsizetype first = answer.indexOf(R"({"message":"first"})");
    const qsizetype second = answer.indexOf(R"("name":"second")");
    const qsizetype third = answer.indexOf(R"("name":"third")");
    EXPECT_EQ(answer.count("HTTP/1.1 200"), 3) << answer.constData();
    EXPECT_TRUE(first >= 0 && first < second && second < third) << answer.constData();
}

TEST_F(HttpFrontendTest, ServesHttpsWithTheConfiguredCertificate) {
    QTemporaryDir dir;
    HttpSettings settings = plainSettings();
    settings.certificateFile = dir.filePath(QStringLiteral("tls.crt"));
    settings.keyFile = dir.filePath(QStringLiteral("tls.key"));
    // A fresh self-signed pair dated from the fixture's clock, written where the settings point,
    // so start() serves TLS.
    SelfSignedCertificate::write(settings.certificateFile, settings.keyFile, clock_.nowMs());
    HttpFrontend frontend(router_, settings, log_);
    frontend.start();
    ASSERT_TRUE(frontend.secure());

    // Trusting the generated certificate as a CA lets the client's verification succeed.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(settings.certificateFile);
    const QUrl echo = url(frontend.port(), QStringLiteral("/api/echo/x"), QStringLiteral("https"));
    const Answer answer = fetch(network_, "GET", echo, {}, &trusting);
    EXPECT_EQ(answer.status, 200) << answer.error;
    EXPECT_EQ(answer.cacheControl, "no-store");

    // The same service, not trusted: the client's verification stops it.
    QNetworkAccessManager stranger;  // the first manager would reuse its trusted connection
    const QSslConfiguration plain = QSslConfiguration::defaultConfiguration();
    EXPECT_EQ(fetch(stranger, "GET", echo, {}, &plain).error,
              QNetworkReply::SslHandshakeFailedError);
    // And plain HTTP on the TLS port gets no answer as HTTP.
    EXPECT_NE(fetch(network_, "GET", url(frontend.port(), QStringLiteral("/api/echo/x"))).status,
              200);
}

TEST_F(HttpFrontendTest, RefusesToStartWithUnsafeOrBrokenSettings) {
    QTemporaryDir dir;
    const QString certificate = dir.filePath(QStringLiteral("tls.crt"));
    const QString key = dir.filePath(QStringLiteral("tls.key"));
    SelfSignedCertificate::write(certificate, key, clock_.nowMs());
    struct Case {
        QString address;
        QString certificate;
        QString key;
        QString basePath;
        const char* expected;
    };
    const QString api = QStringLiteral("/api/");
    // Each expected text must appear in the FrontendError message: non-loopback addresses without
    // TLS, a host name instead of an IP, a certificate without a key, the key file given as the
    // certificate, the certificate given as the key, and a base path without a leading slash.
    const Case cases[] = {
        {QStringLiteral("0.0.0.0"), {}, {}, api, "loopback"},
        {QStringLiteral("::"), {}, {}, api, "loopback"},
        {QStringLiteral("192.0.2.7"), {}, {}, api, "loopback"},
        {QStringLiteral("localhost"), {}, {}, api, "not an IP address"},
        {QStringLiteral("127.0.0.1"), certificate, {}, api, "both"},
        {QStringLiteral("127.0.0.1"), key, key, api, "certificate"},
        {QStringLiteral("127.0.0.1"), certificate, certificate, api, "key"},
        {QStringLiteral("127.0.0.1"), {}, {}, QStringLiteral("api"), "base path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + " " + c.certificate.toStdString());
        HttpSettings settings = plainSettings();
        settings.listenAddress = c.address;
        settings.certificateFile = c.certificate;
        settings.keyFile = c.key;
        settings.basePath = c.basePath;
        HttpFrontend frontend(router_, settings, log_);
        // start() must throw for each case; if it returns, the case fails.
        try {
            frontend.start();
            ADD_FAILURE() << "started";
        } catch (const FrontendError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << error.what();
        }
    }
    // Loopback in either family is fine without TLS.
    HttpSettings v6 = plainSettings();
    v6.listenAddress = QStringLiteral("::1");
    HttpFrontend frontend(router_, v6, log_);
    EXPECT_NO_THROW(frontend.start());
}

TEST_F(HttpFrontendTest, StopLetsTheRequestInProgressFinish) {
    HttpFrontend frontend(router_, plainSettings(), log_);
    frontend.start();
    // Waits for the slow handler to begin, then stops the front end while the handler is still
    // sleeping its 300 ms.
    std::thread stopper([&] {
        while (!slowEntered_) QThread::msleep(5);
        frontend.stop();
    });
    // This blocks until the reply arrives, so the 200 shows that stop() let the running handler
    // finish and its answer go out.
    const Answer answer = fetch(network_, "GET", url(frontend.port(), QStringLiteral("/api/slow")));
    stopper.join();
    EXPECT_EQ(answer.status, 200);
    // Stopped: nothing listens any more.
    EXPECT_NE(fetch(network_, "GET", url(frontend.port(), QStringLiteral("/api/slow"))).error,
              QNetworkReply::NoError);
}

}  // namespace
}  // namespace kestrova::server
