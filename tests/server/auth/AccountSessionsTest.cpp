/*
 * Tests registration, password sign-in, rehashing after Argon2 costs change, token storage,
 * refresh rotation with its grace period, expiry, logout, password change and deletion. The
 * fixture gives each test a fresh harness, so every test starts from an empty database and a clock
 * at the same instant. Addresses are sent in mixed case, while `stored` holds the lower-case form
 * the service keeps and mails to. Tokens come from the harness's registration, login or code
 * sign-in, and the profile status shows whether a session still lives.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

#include "auth/AccountMessages.h"
#include "server/auth/AccountsHarness.h"

namespace kestrova::test {
namespace {

namespace Messages = server::AccountMessages;

// Sent in mixed case; `stored` is the form expected in the profile and on letters.
const QString email = QStringLiteral("Anna.Petrova@Example.ORG");
const QString stored = QStringLiteral("anna.petrova@example.org");
const QString password = QStringLiteral("correct horse");

class AccountSessionsTest : public ::testing::Test {
protected:
    // A new harness per test, since gtest builds the fixture anew for each one.
    AccountsHarness h;
};

TEST_F(AccountSessionsTest, RegistrationSignsInAndMailsAVerificationCode) {
    const auto answer = h.post(QStringLiteral("auth/register"), h.credentials(email, password));
    ASSERT_EQ(answer.status, 200);
    const Tokens tokens = h.tokens(answer);
    EXPECT_EQ(tokens.access.size(), 43);  // 32 bytes, base64url without padding
    EXPECT_NE(tokens.access, tokens.refresh);
    // The profile shows the address in lower case and that the account has a password.
    EXPECT_EQ(h.profile(tokens.access), (QJsonObject{{QStringLiteral("email"), stored},
                                                     {QStringLiteral("hasPassword"), true}}));

    ASSERT_EQ(h.mailer.letters.size(), 1u);
    // The letter is addressed to the lower-case form, so the code is looked up under `stored`.
    const auto code = h.mailer.lastCode(stored);
    ASSERT_TRUE(code);
    // A six-digit code sure to differ from the mailed one.
    const QString wrong =
        *code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Verification of the signed-in address, on a route apart from the code sign-in confirmation.
    const QString confirm = QStringLiteral("auth/email/verification/confirm-code");
    EXPECT_EQ(h.message(h.post(confirm, h.codeBody(email, wrong))), Messages::wrongCode);
    EXPECT_EQ(h.post(confirm, h.codeBody(email, *code)).status, 200);
    // Verification sets the users row's verified column to 1.
    QSqlDatabase db = h.database.connection();
    server::SqlRows verified = server::execute(db, QStringLiteral("SELECT verified FROM users"));
    ASSERT_TRUE(verified.next());
    EXPECT_EQ(verified.value(0).toInt(), 1);

    // The same address in another case is the same account.
    const auto again =
        h.post(QStringLiteral("auth/register"), h.credentials(stored.toUpper(), password));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(h.message(again), Messages::emailTaken);
    EXPECT_EQ(h.count(QStringLiteral("users")), 1);
}

TEST_F(AccountSessionsTest, PasswordSignInRefusesAlikeWhateverIsWrong) {
    h.registerAccount(email, password);
    // Signing in by code creates an account that has no password.
    h.signInByCode(QStringLiteral("codeonly@example.org"));  // an account without a password
    // The sign-in matches the address whatever its case.
    EXPECT_EQ(
        h.post(QStringLiteral("auth/login"), h.credentials(stored.toUpper(), password)).status,
        200);
    // A wrong password, an unknown address, and a password-less account with an empty or a made-up
    // password all get the same status and message, so the answers cannot be told apart.
    const std::pair<QString, QString> refused[] = {
        {email, QStringLiteral("wrong password")},
        {QStringLiteral("nobody@example.org"), password},
        {QStringLiteral("codeonly@example.org"), QString()},
        {QStringLiteral("codeonly@example.org"), password},
    };
    for (const auto& [address, secret] : refused) {
        SCOPED_TRACE(address.toStdString());
        const auto answer = h.post(QStringLiteral("auth/login"), h.credentials(address, secret));
        // No token travels with a sign-in, so the client does not take this 401 for an expired
        // session: it shows the message, as it does for the fake service.
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(h.message(answer), Messages::wrongCredentials);
    }
}

TEST_F(AccountSessionsTest, ASignInRehashesAPasswordMadeUnderOtherCosts) {
    h.registerAccount(email, password);
    // Reads the first users row's hash, or an empty string when there is none.
    const auto storedHash = [&] {
        QSqlDatabase db = h.database.connection();
        server::SqlRows query =
            server::execute(db, QStringLiteral("SELECT password_hash FROM users"));
        return query.next() ? query.value(0).toString() : QString();
    };
    // The harness's cheap costs, 8 KiB and one pass, appear in the encoded hash.
    EXPECT_TRUE(storedHash().startsWith(QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$")));

    // Same database, clock and mailer with raised costs, as after a restart with new settings; the
    // new service gets its own router.
    server::AccountsSettings raised = h.settings;
    raised.argon2MemoryKiB = 16;
    raised.argon2TimeCost = 2;
    server::AccountService restarted(h.database, h.clock, h.mailer, raised);
    server::Router router;
    restarted.install(router);
    server::HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("auth/login");
    request.body = QJsonDocument(h.credentials(email, password)).toJson();
    // The login succeeds against the old parameters, after which the stored hash carries the new
    // ones, and the next sign-in verifies it.
    EXPECT_EQ(router.dispatch(request).status, 200);  // the old hash still verifies
    EXPECT_TRUE(storedHash().startsWith(QStringLiteral("$argon2id$v=19$m=16,t=2,p=1$")));
    EXPECT_EQ(router.dispatch(request).status, 200);
}

TEST_F(AccountSessionsTest, TokensAreStoredOnlyAsTheirHashes) {
    const Tokens tokens = h.registerAccount(email, password);
    QSqlDatabase db = h.database.connection();
    server::SqlRows row =
        server::execute(db, QStringLiteral("SELECT refresh_hash, access_hash FROM sessions"));
    ASSERT_TRUE(row.next());
    // Hex SHA-256 of the token's UTF-8 bytes, the form the sessions row is expected to hold.
    const auto sha256 = [](const QString& token) {
        return QString::fromLatin1(
            QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    };
    EXPECT_EQ(row.value(0).toString(), sha256(tokens.refresh));
    EXPECT_EQ(row.value(1).toString(), sha256(tokens.access));
}

TEST_F(AccountSessionsTest, RefreshRotatesAndATokenReplayedAfterItsGraceEndsTheSession) {
    const Tokens first = h.registerAccount(email, password);
    // A second session on the same account, to show which sessions a later step ends.
    const Tokens other = h.login(email, password);
    const auto renewed = h.post(QStringLiteral("auth/refresh"), h.refreshBody(first.refresh));
    ASSERT_EQ(renewed.status, 200);
    const Tokens second = h.tokens(renewed);
    EXPECT_NE(second.refresh, first.refresh);
    // Rotation replaces the access token too, so the old one stops working at once.
    EXPECT_EQ(h.profileStatus(first.access), 401);  // replaced with the refresh
    EXPECT_EQ(h.profileStatus(second.access), 200);

    // The answer was lost and the client asks again: the same pair, and it works.
    h.clock.advanceSeconds(h.settings.refreshGraceSeconds);
    const auto retried = h.post(QStringLiteral("auth/refresh"), h.refreshBody(first.refresh));
    ASSERT_EQ(retried.status, 200);
    // The retry returns the pair already issued, not a new rotation.
    EXPECT_EQ(h.tokens(retried).access, second.access);
    EXPECT_EQ(h.tokens(retried).refresh, second.refresh);
    EXPECT_EQ(h.profileStatus(second.access), 200);

    // Later the old token is a leaked or stale copy: its whole session ends, and only that one.
    h.clock.advanceSeconds(1);
    const auto replay = h.post(QStringLiteral("auth/refresh"), h.refreshBody(first.refresh));
    EXPECT_EQ(replay.status, 401);
    EXPECT_EQ(h.message(replay), Messages::sessionExpired);
    // The newest access token and its refresh token stop working, though neither was replayed.
    EXPECT_EQ(h.profileStatus(second.access), 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(second.refresh)).status, 401);
    EXPECT_EQ(h.profileStatus(other.access), 200);
    // A token never issued is refused with the same status.
    EXPECT_EQ(
        h.post(QStringLiteral("auth/refresh"), h.refreshBody(QStringLiteral("made-up"))).status,
        401);
}

// The pair a retried refresh answers again is kept only sealed, under a key that only the old
// token gives: the database holds no token that works.
TEST_F(AccountSessionsTest, TheRepeatablePairIsStoredSealedUnderTheOldToken) {
    const Tokens first = h.registerAccount(email, password);
    // One rotation leaves a record for the old token in retired_refresh_tokens.
    const Tokens second =
        h.tokens(h.post(QStringLiteral("auth/refresh"), h.refreshBody(first.refresh)));
    QByteArray atRest;
    // Each row's columns are joined into one string and all rows are appended, so a token stored
    // anywhere in them would show up as a substring.
    for (const char* sql :
         {"SELECT token_hash || session_id || successor FROM retired_refresh_tokens",
          "SELECT refresh_hash || access_hash FROM sessions"}) {
        QSqlDatabase db = h.database.connection();
        server::SqlRows rows = server::execute(db, QString::fromLatin1(sql));
        while (rows.next()) atRest += rows.value(0).toString().toUtf8();
    }
    // Guards against passing because nothing was read.
    ASSERT_FALSE(atRest.isEmpty());
    for (const QString& token : {first.refresh, second.access, second.refresh})
        EXPECT_FALSE(atRest.contains(token.toUtf8())) << token.toStdString();
    // A made-up token that hashes nowhere finds no pair, sealed or not.
    EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(second.access)).status, 401);
    // An unknown refresh token is only refused: unlike a replayed retired token, it does not end
    // the session that issued that access token.
    EXPECT_EQ(h.profileStatus(second.access), 200);
}

TEST_F(AccountSessionsTest, AccessAndRefreshTokensExpire) {
    const Tokens first = h.registerAccount(email, password);
    // One second before the access lifetime ends, the token still works; at exactly the lifetime
    // it is refused.
    h.clock.advanceSeconds(h.settings.accessTokenLifetimeSeconds - 1);
    EXPECT_EQ(h.profileStatus(first.access), 200);
    h.clock.advanceSeconds(1);
    EXPECT_EQ(h.profileStatus(first.access), 401);
    // The refresh token outlives the access token and gives a new pair.
    const Tokens second =
        h.tokens(h.post(QStringLiteral("auth/refresh"), h.refreshBody(first.refresh)));
    EXPECT_EQ(h.profileStatus(second.access), 200);

    // Each refresh token lives the full lifetime from its own rotation: a session in use goes on.
    Tokens latest = second;
    // Two renewals, each just inside the refresh lifetime, carry the session well past one refresh
    // lifetime from the issue of `second`.
    for (int i = 0; i < 2; ++i) {
        h.clock.advanceSeconds(h.settings.refreshTokenLifetimeSeconds - 1);
        const auto renewed = h.post(QStringLiteral("auth/refresh"), h.refreshBody(latest.refresh));
        ASSERT_EQ(renewed.status, 200);
        latest = h.tokens(renewed);
    }
    // A full lifetime without use ends it.
    h.clock.advanceSeconds(h.settings.refreshTokenLifetimeSeconds);
    EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(latest.refresh)).status, 401);
}

TEST_F(AccountSessionsTest, LogoutEndsOnlyItsSessionAndMayBeRepeated) {
    const Tokens first = h.registerAccount(email, password);
    const Tokens other = h.login(email, password);
    for (int i = 0; i < 2; ++i) {
        // The second logout with the same token still answers 200.
        EXPECT_EQ(h.post(QStringLiteral("auth/logout"), h.refreshBody(first.refresh)).status, 200);
    }
    // An unknown token is also answered 200.
    EXPECT_EQ(h.post(QStringLiteral("auth/logout"), h.refreshBody(QStringLiteral("x"))).status,
              200);
    EXPECT_EQ(h.profileStatus(first.access), 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(first.refresh)).status, 401);
    EXPECT_EQ(h.profileStatus(other.access), 200);
}

TEST_F(AccountSessionsTest, PasswordChangeEndsEverySessionTheCallersToo) {
    const Tokens caller = h.registerAccount(email, password);
    const Tokens other = h.login(email, password);
    const QString newPassword = QStringLiteral("a new passphrase");
    // Posts a password change with the caller's access token; the current password is left out
    // when `current` is empty.
    const auto change = [&](std::optional<QString> current, const QString& next) {
        QJsonObject body{{QStringLiteral("newPassword"), next}};
        if (current) body.insert(QStringLiteral("currentPassword"), *current);
        return h.post(QStringLiteral("auth/password/change"), body, caller.access);
    };

    // A wrong current password and a missing one are refused alike.
    for (const auto& current :
         {std::optional<QString>(QStringLiteral("wrong password")), std::optional<QString>()}) {
        const auto refused = change(current, newPassword);
        EXPECT_EQ(refused.status, 403);  // never 401: the client would take it for an expiry
        EXPECT_EQ(h.message(refused), Messages::wrongCurrentPassword);
    }
    // A new password that is too short is refused with the length message, even when the current
    // one is right.
    EXPECT_EQ(h.message(change(password, QStringLiteral("short"))),
              QStringLiteral("Пароль должен содержать не менее 8 символов."));
    EXPECT_EQ(h.profileStatus(other.access), 200);  // nothing changed by the refusals
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, password)).status, 200);

    // On success every session of the account ends, the caller's included, and only the new
    // password signs in.
    EXPECT_EQ(change(password, newPassword).status, 200);
    EXPECT_EQ(h.profileStatus(caller.access), 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(caller.refresh)).status, 401);
    EXPECT_EQ(h.profileStatus(other.access), 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(other.refresh)).status, 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, password)).status, 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, newPassword)).status, 200);
}

TEST_F(AccountSessionsTest, DeletionNeedsThePasswordAndTakesEverythingWithIt) {
    const Tokens tokens = h.registerAccount(email, password);
    // The login adds a second session, which deletion must remove as well.
    h.login(email, password);
    // Deletes the account with the given password, signed in with the registration's access token.
    const auto remove = [&](const QString& secret) {
        return h.call("DELETE", QStringLiteral("auth/account"),
                      QJsonDocument(QJsonObject{{QStringLiteral("password"), secret}}).toJson(),
                      tokens.access);
    };
    const auto refused = remove(QStringLiteral("wrong password"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(h.message(refused), Messages::wrongPassword);
    EXPECT_EQ(h.count(QStringLiteral("users")), 1);

    EXPECT_EQ(remove(password).status, 200);
    // Users, sessions and email codes are all emptied, both sessions included.
    EXPECT_EQ(h.count(QStringLiteral("users")), 0);
    EXPECT_EQ(h.count(QStringLiteral("sessions")), 0);
    EXPECT_EQ(h.count(QStringLiteral("email_codes")), 0);
    EXPECT_EQ(h.profileStatus(tokens.access), 401);
    // The address is free again for a new registration.
    EXPECT_EQ(h.post(QStringLiteral("auth/register"), h.credentials(email, password)).status, 200);
}

TEST_F(AccountSessionsTest, AnAccountWithoutPasswordSetsOneAndIsDeletedByItsSession) {
    // Code sign-in creates an account without a password.
    const Tokens tokens = h.signInByCode(email);
    EXPECT_EQ(h.profile(tokens.access).value(QStringLiteral("hasPassword")), false);
    // With no password yet, setting one needs only newPassword.
    EXPECT_EQ(h.post(QStringLiteral("auth/password/change"),
                     {{QStringLiteral("newPassword"), password}}, tokens.access)
                  .status,
              200);
    EXPECT_EQ(h.profile(h.login(email, password).access).value(QStringLiteral("hasPassword")),
              true);

    const Tokens second = h.signInByCode(QStringLiteral("second@example.org"));
    // A password-less account is deleted on its session alone, whatever password is sent.
    EXPECT_EQ(h.call("DELETE", QStringLiteral("auth/account"), R"({"password":"anything"})",
                     second.access)
                  .status,
              200);
    // Only the second account went; the first, now with a password, remains.
    EXPECT_EQ(h.count(QStringLiteral("users")), 1);
}

// Refreshes racing with one token (a client that retried while the first was under way) rotate
// it once and all get the one new pair, which works.
TEST_F(AccountSessionsTest, ConcurrentRefreshesWithOneTokenRotateItOnce) {
    const Tokens tokens = h.registerAccount(email, password);
    // Guards `answers`, which all four threads append to.
    std::mutex mutex;
    std::vector<server::HttpResponse> answers;
    std::vector<QThread*> workers;
    for (int i = 0; i < 4; ++i) {
        // Each thread refreshes the same token; the lambda captures by reference, so all threads
        // share `h`, `tokens`, `mutex` and `answers`.
        workers.push_back(QThread::create([&] {
            auto answer = h.post(QStringLiteral("auth/refresh"), h.refreshBody(tokens.refresh));
            const std::lock_guard lock(mutex);
            answers.push_back(std::move(answer));
        }));
        workers.back()->start();
    }
    // Waits for every thread before reading the answers, then frees it, since QThread::create
    // leaves ownership with the caller.
    for (QThread* worker : workers) {
        worker->wait();
        delete worker;
    }
    ASSERT_EQ(answers.size(), 4u);
    // Every answer must carry the same pair as the first one collected.
    const Tokens renewed = h.tokens(answers.front());
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(h.tokens(answer).refresh, renewed.refresh);
        EXPECT_EQ(h.tokens(answer).access, renewed.access);
    }
    EXPECT_EQ(h.profileStatus(renewed.access), 200);
    // The shared pair is a normal session: its refresh token rotates once more.
    const auto next = h.post(QStringLiteral("auth/refresh"), h.refreshBody(renewed.refresh));
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(h.profileStatus(h.tokens(next).access), 200);
}

}  // namespace
}  // namespace kestrova::test
