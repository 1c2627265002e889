/*
 * Tests the account service's rate limits and its refusal of malformed requests. Each test builds
 * its own harness, so every counter starts empty. Most tests use tightLimits(), which lowers the
 * three limits under test on top of the harness's cheap settings. attempt() sends an email and
 * secret from a chosen peer address, so a test can spread requests over addresses and accounts.
 * The harness clock is then moved by attemptWindowSeconds to show that the counts lapse, and the
 * last test checks that a table of bad requests changed no users, sessions or mail.
 */
#include <gtest/gtest.h>

#include "auth/AccountMessages.h"
#include "server/auth/AccountsHarness.h"

namespace kestrova::test {
namespace {

namespace Messages = server::AccountMessages;

const QString email = QStringLiteral("olga@example.org");
const QString password = QStringLiteral("correct horse");

// Limits small enough to reach in a few requests: three attempts on one account from one address,
// five attempts from one address in all, and four failures on one account from any addresses.
// Everything else comes from cheapSettings().
server::AccountsSettings tightLimits() {
    server::AccountsSettings settings = AccountsHarness::cheapSettings();
    settings.attemptsPerAccount = 3;
    settings.attemptsPerAddress = 5;
    settings.failuresPerAccount = 4;
    return settings;
}

// Posts the credentials object for `address` and `secret` to `path` from peer `peer`, without a
// token; the code request route gets an empty secret.
server::HttpResponse attempt(AccountsHarness& h, const QString& path, const QString& address,
                             const QString& secret, const QString& peer) {
    return h.call("POST", path, QJsonDocument(h.credentials(address, secret)).toJson(),
                  std::nullopt, peer);
}

const QString login = QStringLiteral("auth/login");
const QString codeRequest = QStringLiteral("auth/email-code/request");

TEST(AccountLimits, AnAddressIsLimitedPerAccountAndInAll) {
    AccountsHarness h(tightLimits());
    h.registerAccount(email, password);
    const QString attacker = QStringLiteral("198.51.100.7");
    EXPECT_EQ(attempt(h, codeRequest, email, {}, attacker).status, 200);
    EXPECT_EQ(attempt(h, login, email, password, attacker).status, 200);
    EXPECT_EQ(attempt(h, login, email, password, attacker).status, 200);
    // The account's fourth attempt from that address, right or wrong.
    const auto refused = attempt(h, login, email, password, attacker);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(h.message(refused), Messages::tooManyAttempts);
    // A code request past the limit is refused too, and no letter goes out for it.
    EXPECT_EQ(attempt(h, codeRequest, email, {}, attacker).status, 429);
    EXPECT_EQ(h.mailer.letters.size(), 2u);  // the registration's and the one requested

    // The owner, at home, is not locked out by it.
    EXPECT_EQ(attempt(h, login, email, password, QStringLiteral("192.0.2.1")).status, 200);

    // One address spreading its attempts over accounts meets its own limit.
    const QString spreader = QStringLiteral("192.0.2.9");
    for (int i = 0; i < 5; ++i) {
        const QString other = QStringLiteral("user%1@example.org").arg(i);
        EXPECT_EQ(attempt(h, login, other, password, spreader).status, 401);
    }
    EXPECT_EQ(attempt(h, login, QStringLiteral("fresh@example.org"), password, spreader).status,
              429);

    h.clock.advanceSeconds(h.settings.attemptWindowSeconds);
    EXPECT_EQ(attempt(h, login, email, password, attacker).status, 200);
    EXPECT_EQ(attempt(h, codeRequest, email, {}, attacker).status, 200);
}

// Guessing from many addresses: the failures add up on the account, whoever makes them, and then
// even the right password waits for the window. Successes are no failures.
TEST(AccountLimits, FailuresOnOneAccountAreLimitedWhateverTheirAddresses) {
    AccountsHarness h(tightLimits());
    h.registerAccount(email, password);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(attempt(h, login, email, password, QStringLiteral("192.0.2.1")).status, 200);
    // Each guess comes from its own address, so no address passes three attempts, but the failures
    // on the account reach four.
    for (int i = 0; i < 4; ++i) {
        const QString peer = QStringLiteral("203.0.113.%1").arg(i);
        EXPECT_EQ(attempt(h, login, email, QStringLiteral("guess %1").arg(i), peer).status, 401);
    }
    // A fifth request, with the right password and from a fresh address, is refused because the
    // account holds four failures.
    EXPECT_EQ(attempt(h, login, email, password, QStringLiteral("192.0.2.2")).status, 429);
    EXPECT_EQ(attempt(h, login, QStringLiteral("other@example.org"), password,
                      QStringLiteral("192.0.2.2"))
                  .status,
              401);  // other accounts go on
    h.clock.advanceSeconds(h.settings.attemptWindowSeconds);
    EXPECT_EQ(attempt(h, login, email, password, QStringLiteral("192.0.2.2")).status, 200);
}

// A new code restores the code's own tries, so wrong codes from many addresses, each asking for
// a fresh code first, are counted on the account: the code cannot be guessed that way either.
TEST(AccountLimits, WrongCodesFromManyAddressesAreCountedOnTheAccount) {
    AccountsHarness h(tightLimits());
    // Posts a code confirmation for the test address from the given peer.
    const auto confirm = [&](const QString& code, const QString& peer) {
        return h.call("POST", QStringLiteral("auth/email-code/confirm"),
                      QJsonDocument(h.codeBody(email, code)).toJson(), std::nullopt, peer);
    };
    for (int i = 0; i < 4; ++i) {
        const QString peer = QStringLiteral("203.0.113.%1").arg(i);
        // Each round asks for a new code from a new address, so neither the code's own tries nor
        // any address's count stops the wrong guesses.
        ASSERT_EQ(attempt(h, codeRequest, email, {}, peer).status, 200);
        const QString code = *h.mailer.lastCode(email);
        // A six-digit guess sure to differ from the mailed code, whatever that code is.
        const QString wrong =
            code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        EXPECT_EQ(confirm(wrong, peer).status, 400);
    }
    const QString peer = QStringLiteral("203.0.113.99");
    // After four wrong codes, the account's failure count refuses even a new code request.
    ASSERT_EQ(attempt(h, codeRequest, email, {}, peer).status, 429);
    // The code mailed in the fourth round, not the one guessed, is still refused, so confirmation
    // creates no account.
    EXPECT_EQ(confirm(*h.mailer.lastCode(email), peer).status, 429);
    EXPECT_EQ(h.count(QStringLiteral("users")), 0);
}

TEST(AccountLimits, GuessingTheCurrentPasswordOfASignedInAccountIsLimited) {
    AccountsHarness h(tightLimits());
    const Tokens tokens = h.registerAccount(email, password);  // the account's first attempt
    int status = 0;
    for (int i = 0; i < 3 && status != 429; ++i) {
        status = h.post(QStringLiteral("auth/password/change"),
                        {{QStringLiteral("currentPassword"), QStringLiteral("guess %1").arg(i)},
                         {QStringLiteral("newPassword"), QStringLiteral("whatever it is")}},
                        tokens.access)
                     .status;
    }
    EXPECT_EQ(status, 429);
}

TEST(AccountLimits, BadRequestsAreRefusedAndChangeNothing) {
    // Default cheap settings: limits of 1000 keep rate limiting out of these cases.
    AccountsHarness h;
    const Tokens tokens = h.registerAccount(email, password);
    const std::size_t letters = h.mailer.letters.size();
    const QString shortPassword = QStringLiteral("Пароль должен содержать не менее 8 символов.");
    // One request and the answer expected for it; signedIn sends the registration's access token.
    struct Case {
        QByteArray method;
        const char* path;
        QByteArray body;
        bool signedIn;
        int status;
        QString message;  // empty: any text
    };
    // The cases cover missing fields, malformed addresses, and the seven-character password
    // "seven77". They also cover bodies that are not a JSON object, a field of the wrong type,
    // protected routes without a token, and methods a route does not accept.
    const Case cases[] = {
        {"POST", "auth/register", R"({"email":"new@example.org"})", false, 400, {}},
        {"POST", "auth/register", R"({"email":"new.example.org","password":"long enough"})", false,
         400, Messages::invalidEmail},
        {"POST", "auth/register", R"({"email":"@example.org","password":"long enough"})", false,
         400, Messages::invalidEmail},
        {"POST", "auth/register", R"({"email":"a b@example.org","password":"long enough"})", false,
         400, Messages::invalidEmail},
        {"POST", "auth/register", R"({"email":"new@example.org","password":"seven77"})", false, 400,
         shortPassword},
        {"POST", "auth/register", "not json", false, 400, {}},
        {"POST", "auth/register", "[]", false, 400, {}},
        {"POST", "auth/register", R"({"email":5,"password":"long enough"})", false, 400, {}},
        {"POST", "auth/login", "", false, 400, {}},
        {"POST", "auth/email-code/request", R"({"email":"nobody"})", false, 400,
         Messages::invalidEmail},
        {"POST", "auth/email-code/confirm", R"({"email":"olga@example.org"})", false, 400, {}},
        {"POST", "auth/refresh", R"({"token":"x"})", false, 400, {}},
        {"POST", "auth/logout", "{}", false, 400, {}},
        {"POST", "auth/password/change", R"({"newPassword":"long enough"})", false, 401,
         Messages::unauthorized},
        {"POST", "auth/password/change", R"({"currentPassword":"correct horse"})", true, 400, {}},
        {"DELETE", "auth/account", R"({"password":"correct horse"})", false, 401,
         Messages::unauthorized},
        {"DELETE", "auth/account", "{}", true, 400, {}},
        {"GET", "auth/account", {}, false, 401, Messages::unauthorized},
        {"PUT", "auth/account", {}, true, 405, {}},
        {"GET", "auth/login", {}, false, 405, {}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the request that caused it.
        SCOPED_TRACE(std::string(c.method.constData()) + " " + c.path + " " + c.body.toStdString());
        const auto answer =
            h.call(c.method, QString::fromLatin1(c.path), c.body,
                   c.signedIn ? std::optional<QString>(tokens.access) : std::nullopt);
        EXPECT_EQ(answer.status, c.status);
        // Every refusal carries some text, whether or not the case names it.
        EXPECT_FALSE(h.message(answer).isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(h.message(answer), c.message);
        }
    }
    // The refusals left the one user and the one session from registration and sent no mail, and
    // the token and password still work.
    EXPECT_EQ(h.count(QStringLiteral("users")), 1);
    EXPECT_EQ(h.count(QStringLiteral("sessions")), 1);
    EXPECT_EQ(h.mailer.letters.size(), letters);
    EXPECT_EQ(h.profileStatus(tokens.access), 200);
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, password)).status, 200);

    // A token in any other form than "Bearer <token>" is no token.
    for (const QByteArray& header : {QByteArray("Bearer"), "bearer " + tokens.access.toLatin1(),
                                     "Basic " + tokens.access.toLatin1()}) {
        server::HttpRequest request;
        request.method = "GET";
        request.path = QStringLiteral("auth/account");
        request.headers.insert("authorization", header);
        EXPECT_EQ(h.router.dispatch(request).status, 401);
    }
}

}  // namespace
}  // namespace kestrova::test
