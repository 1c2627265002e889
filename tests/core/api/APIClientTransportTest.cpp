/*
 * Tests APIClient's HTTP layer against local test servers by checking what it sends and what each
 * kind of answer turns into. The fixture shares one network manager and one RecordingServer, and
 * each table-driven test clears the server between rows. outcomeOf turns a call's result into a
 * single string, so every row can state its expected outcome as plain text. The later tests use
 * StreamingServer to check the size limit and the deadline, and then check which base URLs the
 * constructor accepts.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <functional>
#include <optional>
#include <string>

#include "core/api/APIClient.h"
#include "core/api/APIErrors.h"
#include "core/config/ApplicationInfo.h"
#include "core/json/DecodingError.h"
#include "support/AwaitTask.h"
#include "support/RecordingServer.h"
#include "support/SampleAccounts.h"
#include "support/StreamingServer.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedAnswer;

// What a call ended in, as one comparable line.
std::string outcomeOf(const std::function<void()>& call) {
    // Catches only the three error kinds the client is expected to raise. Any other exception
    // escapes and fails the test. An APIError with status 403 and an empty message becomes
    // "APIError 403 " with a trailing space, and the rows expect exactly that.
    try {
        call();
        return "ok";
    } catch (const APIError& error) {
        return "APIError " + std::to_string(error.statusCode()) + " " +
               error.message().toStdString();
    } catch (const TransportError& error) {
        return "TransportError " + error.description().toStdString();
    } catch (const DecodingError&) {
        return "DecodingError";
    }
}

// Members are initialised in declaration order, and client reads server.baseURL(), so server must
// stay declared above client.
class APIClientTransportTest : public ::testing::Test {
protected:
    QNetworkAccessManager network;
    RecordingServer server;
    // This uses the three-argument constructor with a 5 s timeout, which is long enough that no
    // answer row except the hanging one runs into it.
    APIClient client{server.baseURL(), &network, 5s};
};

// ---- the shape of every request ----

struct RequestShape {
    // Used by SCOPED_TRACE to name the failing row.
    const char* name;
    // Sends the request and drops any result, so rows for methods with different return types fit
    // one vector.
    std::function<QCoro::Task<>(APIClient&)> call;
    QByteArray method;
    QString path;
    // Compared as-is with the recorded query keys.
    QStringList queryKeys;
    // Must be written in sorted order, because it is compared with sortedKeys(), which sorts the
    // recorded keys.
    QStringList bodyKeys;  // empty: no body at all
    // When true, the request must carry "Bearer access-1", the token every bearer row passes in.
    bool bearer;
};

// Awaits the typed task and throws away the value. Exceptions still propagate, which is how the
// 404 from the recording server reaches the test loop.
template <class T>
std::function<QCoro::Task<>(APIClient&)> discarding(
    std::function<QCoro::Task<T>(APIClient&)> call) {
    return [call](APIClient& client) -> QCoro::Task<> { co_await call(client); };
}

// Has one row per client method, plus extra rows where an optional argument changes the request.
std::vector<RequestShape> requestShapes() {
    // Must match the literal "Bearer access-1" checked in the test.
    const QString token = QStringLiteral("access-1");
    const OTPAccount account = test::sampleRemoteAccount();
    // The expected path for update and deleteItem, so it must agree with the remote id of
    // test::sampleRemoteAccount().
    const QString remote = QStringLiteral("vault/items/abcdef01-2345-4678-9abc-def012345678");
    using S = QStringList;
    return {
        {"login",
         discarding<AuthSession>(
             [](APIClient& c) { return c.login(QStringLiteral("A@b.c"), QStringLiteral("pw")); }),
         "POST",
         QStringLiteral("auth/login"),
         {},
         S{QStringLiteral("email"), QStringLiteral("password")},
         false},
        {"registerAccount",
         discarding<AuthSession>([](APIClient& c) {
             return c.registerAccount(QStringLiteral("a@b.c"), QStringLiteral("pw"));
         }),
         "POST",
         QStringLiteral("auth/register"),
         {},
         S{QStringLiteral("email"), QStringLiteral("password")},
         false},
        {"requestEmailLoginCode",
         [](APIClient& c) { return c.requestEmailLoginCode(QStringLiteral("a@b.c")); },
         "POST",
         QStringLiteral("auth/email-code/request"),
         {},
         S{QStringLiteral("email")},
         false},
        {"confirmEmailLoginCode",
         discarding<AuthSession>([](APIClient& c) {
             return c.confirmEmailLoginCode(QStringLiteral("a@b.c"), QStringLiteral("123456"));
         }),
         "POST",
         QStringLiteral("auth/email-code/confirm"),
         {},
         S{QStringLiteral("code"), QStringLiteral("email")},
         false},
        {"refresh",
         discarding<AuthSession>(
             [](APIClient& c) { return c.refresh(QStringLiteral("refresh-1")); }),
         "POST",
         QStringLiteral("auth/refresh"),
         {},
         S{QStringLiteral("refreshToken")},
         false},
        {"logout",
         [](APIClient& c) {
             // Logout sends the refresh token in the body rather than a bearer header, which is
             // why this row's bearer flag is false.
             return c.logout(AuthSession{QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                         std::nullopt});
         },
         "POST",
         QStringLiteral("auth/logout"),
         {},
         S{QStringLiteral("refreshToken")},
         false},
        {"requestEmailVerification",
         [](APIClient& c) { return c.requestEmailVerification(QStringLiteral("a@b.c")); },
         "POST",
         QStringLiteral("auth/email/verification/request"),
         {},
         S{QStringLiteral("email")},
         false},
        {"confirmEmail",
         [](APIClient& c) {
             return c.confirmEmail(QStringLiteral("a@b.c"), QStringLiteral("123456"));
         },
         "POST",
         QStringLiteral("auth/email/verification/confirm-code"),
         {},
         S{QStringLiteral("code"), QStringLiteral("email")},
         false},
        {"requestPasswordReset",
         [](APIClient& c) { return c.requestPasswordReset(QStringLiteral("a@b.c")); },
         "POST",
         QStringLiteral("auth/password/reset/request"),
         {},
         S{QStringLiteral("email")},
         false},
        {"changePassword",
         [token](APIClient& c) {
             return c.changePassword(token, QStringLiteral("old"), QStringLiteral("new"));
         },
         "POST",
         QStringLiteral("auth/password/change"),
         {},
         S{QStringLiteral("currentPassword"), QStringLiteral("newPassword")},
         true},
        {"changePassword without a current password",
         [token](APIClient& c) {
             // An absent current password leaves the key out entirely, so the body holds only
             // newPassword.
             return c.changePassword(token, std::nullopt, QStringLiteral("new"));
         },
         "POST",
         QStringLiteral("auth/password/change"),
         {},
         S{QStringLiteral("newPassword")},
         true},
        {"deleteAccount",
         [token](APIClient& c) { return c.deleteAccount(token, QStringLiteral("pw")); },
         "DELETE",
         QStringLiteral("auth/account"),
         {},
         S{QStringLiteral("password")},
         true},
        {"profile",
         discarding<AccountProfile>([token](APIClient& c) { return c.profile(token); }),
         "GET",
         QStringLiteral("auth/account"),
         {},
         {},
         true},
        {"listVault",
         discarding<std::vector<RemoteVaultItem>>(
             [token](APIClient& c) { return c.listVault(token, std::nullopt); }),
         "GET",
         QStringLiteral("vault/items"),
         S{QStringLiteral("cacheBust")},
         {},
         true},
        {"listVault since",
         discarding<std::vector<RemoteVaultItem>>(
             [token](APIClient& c) { return c.listVault(token, QDateTime::currentDateTimeUtc()); }),
         "GET",
         QStringLiteral("vault/items"),
         S{QStringLiteral("cacheBust"), QStringLiteral("since")},
         {},
         true},
        {"vaultOrder",
         discarding<VaultOrder>([token](APIClient& c) { return c.vaultOrder(token); }),
         "GET",
         QStringLiteral("vault/order"),
         S{QStringLiteral("cacheBust")},
         {},
         true},
        {"updateOrder",
         discarding<VaultOrder>([token](APIClient& c) {
             // The order has no timestamp, and the expected body holds only itemIds and version.
             return c.updateOrder(VaultOrder{{QUuid::createUuid()}, 3, std::nullopt}, token);
         }),
         "PUT",
         QStringLiteral("vault/order"),
         {},
         S{QStringLiteral("itemIds"), QStringLiteral("version")},
         true},
        {"create",
         discarding<RemoteVaultItem>(
             [token, account](APIClient& c) { return c.create(account, token); }),
         "POST",
         QStringLiteral("vault/items"),
         {},
         S{QStringLiteral("clientId"), QStringLiteral("payload"), QStringLiteral("version")},
         true},
        {"update",
         discarding<RemoteVaultItem>(
             [token, account](APIClient& c) { return c.update(account, token); }),
         "PATCH",
         remote,
         {},
         S{QStringLiteral("payload"), QStringLiteral("version")},
         true},
        {"deleteItem",
         discarding<RemoteVaultItem>([token, account](APIClient& c) {
             // Sends no body; the version it is based on travels only in If-Match.
             return c.deleteItem(*account.remoteID, token, account.version);
         }),
         "DELETE",
         remote,
         {},
         {},
         true},
        {"guides",
         discarding<std::vector<SetupGuide>>([](APIClient& c) { return c.guides(); }),
         "GET",
         QStringLiteral("guides"),
         {},
         {},
         false},
    };
}

// Sorting makes the comparison independent of the order in which the client wrote the keys.
QStringList sortedKeys(const RecordedRequest& request) {
    QStringList keys = request.jsonBody().keys();
    keys.sort();
    return keys;
}

// The client's own headers, in the order they were sent.
QByteArrayList ownHeaderOrder(const RecordedRequest& request) {
    // Only these headers are set by the client. Headers the network stack adds by itself are
    // skipped, so only the client's own order is compared.
    static const QByteArrayList own{"Accept",       "Cache-Control", "Pragma",
                                    "Content-Type", "Authorization", "If-Match"};
    QByteArrayList names;
    for (const auto& header : request.headers) {
        // Keeps every occurrence in arrival order, so a header that was sent twice also shows up
        // as a mismatch.
        if (own.contains(header.first)) names << header.first;
    }
    return names;
}

// An update or deletion of one item names the version it is based on.
bool isItemWrite(const RequestShape& shape) {
    // The trailing slash limits this to update and deleteItem. create posts to "vault/items"
    // without the slash, so it needs no If-Match.
    return shape.path.startsWith(QStringLiteral("vault/items/"));
}

QByteArrayList expectedHeaderOrder(const RequestShape& shape) {
    QByteArrayList names{"Accept", "Cache-Control", "Pragma"};
    if (!shape.bodyKeys.isEmpty()) names << "Content-Type";
    if (shape.bearer) names << "Authorization";
    if (isItemWrite(shape)) names << "If-Match";
    return names;
}

TEST_F(APIClientTransportTest, EveryEndpointSendsExactlyItsRequest) {
    for (const RequestShape& shape : requestShapes()) {
        SCOPED_TRACE(shape.name);
        // Clearing first means each row sees only its own request.
        server.clearRequests();
        try {
            test::await(shape.call(client));
        } catch (const APIError&) {
            // The recording server answers 404; only the request matters here.
        }
        // Exactly one request proves the call neither retried nor sent a second request. ASSERT
        // stops the whole test on the first row that fails.
        ASSERT_EQ(server.requests().size(), 1u);
        const RecordedRequest& request = server.requests().front();
        EXPECT_EQ(request.method, shape.method);
        EXPECT_EQ(request.path, shape.path);
        EXPECT_EQ(request.queryKeys(), shape.queryKeys);
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Cache-Control"), "no-cache, no-store");
        EXPECT_EQ(request.header("Pragma"), "no-cache");
        // A request without body keys must have an empty body and no Content-Type at all, not an
        // empty JSON object.
        if (shape.bodyKeys.isEmpty()) {
            EXPECT_TRUE(request.body.isEmpty());
            EXPECT_FALSE(request.hasHeader("Content-Type"));
        } else {
            EXPECT_EQ(sortedKeys(request), shape.bodyKeys);
            EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
        }
        // Checks presence and order together: a missing, extra or reordered client header fails
        // here.
        EXPECT_EQ(ownHeaderOrder(request), expectedHeaderOrder(shape));
        if (shape.bearer) {
            EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
        } else {
            EXPECT_FALSE(request.hasHeader("Authorization"));
        }
        if (isItemWrite(shape)) {
            // The expected value is the sample account's version wrapped in double quotes, in the
            // form of an entity tag.
            EXPECT_EQ(request.header("If-Match"),
                      '"' + QByteArray::number(test::sampleRemoteAccount().version) + '"');
        }
    }
}

// ---- the answers and what they end in ----

enum class Call { record, nothing, listing };

// One scripted answer and the exact outcome string it must produce.
struct AnswerCase {
    const char* name;
    // Picks which client call the row exercises: a call that decodes a record, one that expects no
    // content, or a vault listing.
    Call call;
    ScriptedAnswer answer;
    // Uses the same format that outcomeOf produces.
    std::string expected;
    // Qt sends a request again by itself when the connection closed before any answer.
    int mayBeSentTimes = 1;
};

// Wraps one item's JSON text in the listing envelope, producing {"items":[item]}.
QByteArray items(const char* item) {
    return QByteArray("{\"items\":[") + item + "]}";
}

// The client's generic status-coded error text replaces the service's message whenever the body is
// not a JSON object with a string "message". Statuses 300 and 302 count as failures, and statuses
// outside the usual range still carry the message. Bodies that arrive but do not fit the expected
// record end in DecodingError, and broken connections end in TransportError.
std::vector<AnswerCase> answerCases() {
    using A = ScriptedAnswer;
    // 5 × 1024 × 1024 = 5,242,880 bytes. The 200 row expects DecodingError, so a body of this size
    // is read whole under the default limit and fails only when decoded.
    const QByteArray fiveMegabytes(5 * 1024 * 1024, 'x');
    // Has an upper-case id and a millisecond updatedAt, and the "good listing" row shows both are
    // accepted.
    const char* goodItem =
        R"({"id":"ABCDEF01-2345-4678-9ABC-DEF012345678","encryptedPayload":"e","version":2,)"
        R"("createdAt":"2024-05-01T10:20:30Z","updatedAt":"2024-05-01T10:20:30.123Z"})";
    return {
        {"service message", Call::record, A::message(400, QStringLiteral("Неверный код.")),
         "APIError 400 Неверный код."},
        {"empty service message", Call::record, A::message(403, QString()), "APIError 403 "},
        {"401 reaches the caller as 401", Call::record,
         A::message(401, QStringLiteral("Войдите снова.")), "APIError 401 Войдите снова."},
        {"HTML error page", Call::record, A::bytes(500, "<html>oops</html>", "text/html"),
         "APIError 500 Ошибка API (500)."},
        {"error without a body", Call::record, A::empty(502), "APIError 502 Ошибка API (502)."},
        {"message that is not a string", Call::record, A::json(404, QByteArray(R"({"message":5})")),
         "APIError 404 Ошибка API (404)."},
        {"5 MB error body", Call::record, A::bytes(503, fiveMegabytes, "text/plain"),
         "APIError 503 Ошибка API (503)."},
        {"300 is a failure", Call::record, A::json(300, QByteArray("{}")),
         "APIError 300 Ошибка API (300)."},
        {"redirect is not followed", Call::record, A::redirect(302, "/api/elsewhere"),
         "APIError 302 Ошибка API (302)."},
        {"status 0", Call::record, A::json(0, QByteArray(R"({"message":"ноль"})")),
         "APIError 0 ноль"},
        {"status 600", Call::record, A::json(600, QByteArray(R"({"message":"странно"})")),
         "APIError 600 странно"},
        {"not JSON", Call::record, A::bytes(200, "hello", "text/plain"), "DecodingError"},
        {"array where an object belongs", Call::record, A::json(200, QByteArray("[]")),
         "DecodingError"},
        {"object without the fields", Call::record, A::json(200, QByteArray("{}")),
         "DecodingError"},
        {"204 for a record", Call::record, A::empty(204), "DecodingError"},
        {"5 MB success body", Call::record, A::bytes(200, fiveMegabytes, "application/json"),
         "DecodingError"},
        {"deeply nested JSON", Call::record,
         A::json(200, QByteArray(100000, '[') + QByteArray(100000, ']')), "DecodingError"},
        {"204 for nothing", Call::nothing, A::empty(204), "ok"},
        {"{} for nothing", Call::nothing, A::json(200, QByteArray("{}")), "ok"},
        {"array for nothing", Call::nothing, A::json(200, QByteArray("[]")), "DecodingError"},
        {"good listing", Call::listing, A::json(200, items(goodItem)), "ok"},
        {"item with a lower-case algorithm", Call::listing,
         A::json(
             200,
             items(
                 R"({"id":"abcdef01-2345-4678-9abc-def012345678","encryptedPayload":"e","version":2,)"
                 R"("createdAt":"2024-05-01T10:20:30Z","updatedAt":"2024-05-01T10:20:30Z",)"
                 R"("payload":{"label":"a","algorithm":"sha1","digits":6,"periodSeconds":30}})")),
         "DecodingError"},
        {"item with a date without time", Call::listing,
         A::json(
             200,
             items(
                 R"({"id":"abcdef01-2345-4678-9abc-def012345678","encryptedPayload":"e","version":2,)"
                 R"("createdAt":"2024-05-01","updatedAt":"2024-05-01T10:20:30Z"})")),
         "DecodingError"},
        {"item without encryptedPayload", Call::listing,
         A::json(
             200,
             items(R"({"id":"abcdef01-2345-4678-9abc-def012345678","version":2,)"
                   R"("createdAt":"2024-05-01T10:20:30Z","updatedAt":"2024-05-01T10:20:30Z"})")),
         "DecodingError"},
        {"answer breaks off", Call::record, A::breakOff(), "TransportError Ошибка сети."},
        {"connection closed before an answer", Call::record, A::close(),
         "TransportError Ошибка сети.", 3},
        {"not HTTP at all", Call::record, A::raw("SSH-2.0-OpenSSH_9.2\r\n"),
         "TransportError Ошибка сети.", 3},
        {"answer within the timeout", Call::nothing, A::empty(204).after(100ms), "ok"},
        {"no answer within the timeout", Call::record, A::hang(),
         "TransportError Сервер не ответил вовремя."},
    };
}

// shortClient's 400 ms timeout is used only for the hanging answer.
TEST_F(APIClientTransportTest, EveryAnswerEndsInItsOutcome) {
    APIClient shortClient(server.baseURL(), &network, 400ms);
    for (const AnswerCase& row : answerCases()) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        // Queues one copy of the answer for each send the row allows, so a retry by the network
        // stack is answered the same way rather than falling through to the server's default
        // answer.
        for (int i = 0; i < row.mayBeSentTimes; ++i) server.enqueue({}, {}, row.answer);
        // Only the hanging answer needs the short timeout; the rest must not race it.
        APIClient& caller = row.answer.kind == ScriptedAnswer::Kind::hang ? shortClient : client;
        const std::string outcome = outcomeOf([&] {
            switch (row.call) {
                case Call::record:
                    // "t" is an arbitrary token, because the scripted answer does not depend on
                    // the request.
                    test::await(caller.profile(QStringLiteral("t")));
                    break;
                case Call::nothing:
                    test::await(caller.requestEmailLoginCode(QStringLiteral("a@b.c")));
                    break;
                case Call::listing:
                    test::await(caller.listVault(QStringLiteral("t"), std::nullopt));
                    break;
            }
        });
        EXPECT_EQ(outcome, row.expected);
        // At least one request must have been sent, and at most mayBeSentTimes. More than that
        // would mean a retry by the client or a followed redirect.
        EXPECT_GE(server.requests().size(), 1u);
        EXPECT_LE(server.requests().size(), static_cast<std::size_t>(row.mayBeSentTimes))
            << "a request was repeated or a redirect followed";
        // Drops copies the client never asked for, so they cannot answer the next row's request.
        server.clearScripted();
    }
}

// The first answer sets a cookie. The second request must not carry it, which shows the client
// neither stores nor replays cookies.
TEST_F(APIClientTransportTest, CookiesAreNeitherKeptNorSent) {
    ScriptedAnswer answer = ScriptedAnswer::json(200, QByteArray(R"({"guides":[]})"));
    answer.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")});
    // Each scripted answer serves one request, so two calls need two queued answers.
    server.enqueue("GET", QStringLiteral("guides"), answer);
    server.enqueue("GET", QStringLiteral("guides"), answer);
    test::await(client.guides());
    test::await(client.guides());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

// Binding and then closing a local listener yields a port where nothing listens, so the connection
// is refused. The outcome is the client's no-connection text, not its generic network-error text.
TEST_F(APIClientTransportTest, RefusedConnectionIsATransportFailure) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    APIClient unreachable(QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(port)), &network, 2s);
    EXPECT_EQ(outcomeOf([&] { test::await(unreachable.guides()); }),
              "TransportError Нет подключения к серверу.");
}

// ---- answers too large or too slow ----

constexpr qint64 answerLimit = 64 * 1024;

// Builds the status line and headers. With a length, the body is delimited by Content-Length;
// without one, it is delimited by "Connection: close". For example, headOf(200, 65536) ends in
// "Content-Length: 65536".
QByteArray headOf(int status, std::optional<qint64> contentLength) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n";
    head += contentLength ? "Content-Length: " + QByteArray::number(*contentLength)
                          : QByteArray("Connection: close");
    return head;
}

struct LimitCase {
    const char* name;
    test::StreamingServer::Answer answer;
    std::string expected;
};

// The second value of each answer is the number of body bytes the server sends. The limit is
// 65,536 bytes, so `over` is 65,537.
std::vector<LimitCase> limitCases() {
    const std::string refused = "TransportError Ошибка сети.";
    const qint64 over = answerLimit + 1;
    return {
        {"body at the limit", {headOf(200, answerLimit), answerLimit}, "ok"},
        {"body at the limit without a length",
         {headOf(200, std::nullopt), answerLimit, true},
         "ok"},
        {"declared and sent one byte over", {headOf(200, over), over}, refused},
        {"sent one byte over without a length", {headOf(200, std::nullopt), over, true}, refused},
        // Refused on its head: the body that never comes must not be waited for.
        {"declares a gibibyte and sends nothing", {headOf(200, qint64(1) << 30), 0}, refused},
        {"error answer over the limit", {headOf(500, over), over}, refused},
    };
}

TEST(APIClientLimitsTest, AnswersOverTheSizeLimitAreRefused) {
    QNetworkAccessManager network;
    for (const LimitCase& row : limitCases()) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh server that streams only its own answer.
        test::StreamingServer server(row.answer);
        // The fifth argument is the size limit under test, set to answerLimit.
        APIClient client(server.baseURL(), &network, 2s, 10s, answerLimit);
        EXPECT_EQ(outcomeOf([&] { test::await(client.guides()); }), row.expected);
    }
}

TEST(APIClientLimitsTest, EndlessAnswerIsCutOffAtTheSizeLimit) {
    QNetworkAccessManager network;
    // 128 << 20 is 134,217,728 bytes, far beyond what the client will read.
    const qint64 endless = qint64(128) << 20;
    test::StreamingServer server({headOf(200, std::nullopt), endless, true});
    // With a 60 s fourth argument, time cannot end the transfer first, so the size limit must be
    // what stops it.
    APIClient client(server.baseURL(), &network, 2s, 60s, answerLimit);
    EXPECT_EQ(outcomeOf([&] { test::await(client.guides()); }), "TransportError Ошибка сети.");
    // The client hung up: what was sent is the limit plus what the sockets buffer on the way.
    EXPECT_LT(server.bodyBytesSent(), qint64(32) << 20);
}

TEST(APIClientLimitsTest, AnswerThatTricklesInEndsAtTheDeadline) {
    QNetworkAccessManager network;
    const qint64 length = 20;
    // Sends 20 bytes 250 ms apart, which would take about 5 s in all.
    test::StreamingServer server({headOf(200, length), length, false, 250ms});
    // Every byte comes well within the transfer timeout: only the deadline can end it.
    APIClient client(server.baseURL(), &network, 2s, 1s, answerLimit);
    EXPECT_EQ(outcomeOf([&] { test::await(client.guides()); }),
              "TransportError Сервер не ответил вовремя.");
    // Fewer than 20 bytes sent shows the call ended at the 1 s mark instead of waiting for the
    // whole body.
    EXPECT_LT(server.bodyBytesSent(), length);
}

TEST(APIClientBaseURLTest, RefusesBaseURLsThatAreUnsafeOrMalformed) {
    QNetworkAccessManager network;
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://sync.example.org/api/", true},
        {"http://127.0.0.1:8080/api/", true},
        {"http://127.8.9.10/", true},
        {"http://localhost:1/", true},
        {"http://[::1]:8080/api/", true},
        {"http://sync.example.org/api/", false},
        {"http://10.0.0.1/api/", false},
        {"http://127.0.0.1.example.org/", false},
        {"ftp://127.0.0.1/api/", false},
        {"https://sync.example.org/api", false},
        {"/api/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string outcome =
            outcomeOf([&] { APIClient client(QUrl(QString::fromLatin1(c.url)), &network); });
        EXPECT_EQ(outcome, c.accepted ? "ok" : "APIError 0 Некорректный URL API.");
    }
}

TEST(APIClientBaseURLTest, ProductionURLIsAcceptable) {
    QNetworkAccessManager network;
    // The built-in service URL must pass the same check the table applies.
    EXPECT_NO_THROW(APIClient(ApplicationInfo::syncServiceURL(), &network));
}

}  // namespace
}  // namespace kestrova
