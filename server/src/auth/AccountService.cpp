/*
 * Serves the auth/… routes. install binds each path to a member handler. Handlers check input with
 * AccountInput, throttle through the limiter and do their database work inside Database
 * transactions, mailing a code only after its transaction has returned. Sessions come from
 * SessionStore, codes from EmailCodeStore, users from UserStore and password hashes from the
 * hasher. requireSession and its two wrappers let other services check a bearer token. Every
 * refusal is thrown as HttpFailure carrying an AccountMessages text.
 */
#include "AccountService.h"

#include <QLoggingCategory>

#include "auth/AccountInput.h"
#include "auth/AccountMail.h"
#include "auth/AccountMessages.h"
#include "auth/SecretTokens.h"
#include "auth/UserStore.h"
#include "common/ServiceClock.h"
#include "core/api/AccountProfileJson.h"
#include "core/api/AuthBodiesJson.h"
#include "http/HttpFailure.h"
#include "http/RequestBody.h"
#include "http/Router.h"
#include "mail/Mailer.h"
#include "storage/Database.h"

namespace kestrova::server {

namespace {
Q_LOGGING_CATEGORY(accountsLog, "kestrova.sync.accounts")

using Outcome = EmailCodeStore::Outcome;

HttpResponse tokensResponse(const TokenResponse& tokens) {
    return HttpResponse::json(json::encode(tokens));
}

HttpResponse emptyResponse() {
    return HttpResponse{};
}

// What a code confirmation ends in: a refusal, or the new session's tokens.
struct CodeSignIn {
    // A result built without an outcome counts as a refusal, never a sign-in; tokens stay empty
    // unless the code was redeemed.
    Outcome outcome = Outcome::wrong;
    TokenResponse tokens;
};
}  // namespace

// The hasher, sessions, codes and limiter receive the member settings_, not the moved-from
// parameter. This needs settings_ declared before them, since members initialise in declaration
// order.
AccountService::AccountService(Database& database, const ServiceClock& clock, Mailer& mailer,
                               AccountsSettings settings)
    : database_(database),
      clock_(clock),
      mailer_(mailer),
      settings_(std::move(settings)),
      hasher_(settings_),
      sessions_(database_, settings_),
      codes_(settings_),
      limiter_(database_, settings_) {}

void AccountService::install(Router& router) {
    using Handler = HttpResponse (AccountService::*)(const HttpRequest&);
    // Each route captures this and a member-function pointer, so the service must outlive the
    // router's use of it. Route parameters are dropped because no auth path declares any.
    const auto add = [&](QByteArray method, const char* path, Handler handler) {
        router.add(std::move(method), QString::fromLatin1(path),
                   [this, handler](const HttpRequest& request, const RouteParams&) {
                       return (this->*handler)(request);
                   });
    };
    add("POST", "auth/register", &AccountService::registerAccount);
    add("POST", "auth/login", &AccountService::login);
    add("POST", "auth/email-code/request", &AccountService::requestSignInCode);
    add("POST", "auth/email-code/confirm", &AccountService::confirmSignInCode);
    add("POST", "auth/refresh", &AccountService::refresh);
    add("POST", "auth/logout", &AccountService::logout);
    add("POST", "auth/email/verification/request", &AccountService::requestVerification);
    add("POST", "auth/email/verification/confirm-code", &AccountService::confirmVerification);
    add("POST", "auth/password/reset/request", &AccountService::requestPasswordReset);
    add("POST", "auth/password/change", &AccountService::changePassword);
    add("DELETE", "auth/account", &AccountService::deleteAccount);
    add("GET", "auth/account", &AccountService::profile);
}

QString AccountService::requireUser(const HttpRequest& request) const {
    return requireSession(request).userId;
}

// A valid session whose address is unproved gets 403, which keeps it distinct from the 401 of a
// missing or refused token.
QString AccountService::requireVerifiedUser(const HttpRequest& request) const {
    const SessionIdentity identity = requireSession(request);
    if (!identity.verified) throw HttpFailure(403, AccountMessages::addressNotVerified);
    return identity.userId;
}

// A missing bearer token and one the store refuses end in the same 401.
SessionIdentity AccountService::requireSession(const HttpRequest& request) const {
    const std::optional<QString> token = request.bearerToken();
    if (token) {
        if (auto identity = sessions_.authenticate(*token, clock_.nowMs())) return *identity;
    }
    throw HttpFailure(401, AccountMessages::unauthorized);
}

HttpResponse AccountService::registerAccount(const HttpRequest& request) {
    const auto body = RequestBody::decode<Credentials>(request);
    const QString email = AccountInput::email(body.email);
    AccountInput::newPassword(body.password, settings_);
    const qint64 now = clock_.nowMs();
    // Throttling comes after the input checks but before the Argon2 hash, so a throttled caller
    // costs no hashing.
    admit(request, email, now);
    const QString passwordHash = hasher_.hash(body.password);
    QString code;
    // Creating the user, issuing the verify code and opening the session commit together. When
    // create refuses, nothing is written and the caller gets 409.
    const auto tokens = database_.inTransaction([&](QSqlDatabase& db) {
        const StoredUser user{SecretTokens::newId(), email, passwordHash, false};
        if (!UserStore::create(db, user, now)) return std::optional<TokenResponse>();
        code = codes_.issue(db, email, CodePurpose::verify, now);
        return std::optional<TokenResponse>(sessions_.open(db, user.id, now));
    });
    if (!tokens) throw HttpFailure(409, AccountMessages::emailTaken);
    // The mail goes out only after the commit, so a failing mailer cannot undo the account; its
    // 503 is swallowed here.
    try {
        deliverCode(email, CodePurpose::verify, code);
    } catch (const HttpFailure&) {
        // The account exists and is signed in; "Отправить код повторно" sends another code.
    }
    return tokensResponse(*tokens);
}

HttpResponse AccountService::login(const HttpRequest& request) {
    const auto body = RequestBody::decode<Credentials>(request);
    const QString email = AccountInput::email(body.email);
    const qint64 now = clock_.nowMs();
    admit(request, email, now);
    QSqlDatabase db = database_.connection();
    const std::optional<StoredUser> user = UserStore::byEmail(db, email);
    // An unknown address and an account with no password both go through verifyNothing and end in
    // the same 401 as a wrong password.
    const bool accepted = user && user->passwordHash
                              ? hasher_.verify(*user->passwordHash, body.password)
                              : hasher_.verifyNothing(body.password);
    if (!accepted) {
        fail(email, now);
        throw HttpFailure(401, AccountMessages::wrongCredentials);
    }
    // This is reached only when a stored hash verified, so *user->passwordHash is present. A hash
    // that isCurrent rejects is recomputed from the password just checked, outside the
    // transaction.
    const std::optional<QString> rehashed =
        hasher_.isCurrent(*user->passwordHash)
            ? std::nullopt
            : std::optional<QString>(hasher_.hash(body.password));
    // The rehash is stored in the same transaction as the new session, and replacePasswordHash is
    // given the hash that was verified alongside the new one.
    return tokensResponse(database_.inTransaction([&](QSqlDatabase& tx) {
        if (rehashed) UserStore::replacePasswordHash(tx, user->id, *user->passwordHash, *rehashed);
        return sessions_.open(tx, user->id, now);
    }));
}

HttpResponse AccountService::requestSignInCode(const HttpRequest& request) {
    const QString email = AccountInput::email(RequestBody::decode<EmailBody>(request).email);
    const qint64 now = clock_.nowMs();
    admit(request, email, now);
    // No account is made here: it is made when the code comes back.
    const QString code = database_.inTransaction(
        [&](QSqlDatabase& db) { return codes_.issue(db, email, CodePurpose::signIn, now); });
    // Unlike registration, a mail failure here reaches the client as 503, though the code stays
    // issued.
    deliverCode(email, CodePurpose::signIn, code);
    return emptyResponse();
}

HttpResponse AccountService::confirmSignInCode(const HttpRequest& request) {
    const auto body = RequestBody::decode<VerificationBody>(request);
    const QString email = AccountInput::email(body.email);
    const qint64 now = clock_.nowMs();
    admit(request, email, now);
    const CodeSignIn result = database_.inTransaction([&](QSqlDatabase& db) {
        const auto redeemed =
            codes_.redeem(db, email, body.code, {CodePurpose::signIn, CodePurpose::reset}, now);
        if (redeemed.outcome != Outcome::redeemed) return CodeSignIn{redeemed.outcome, {}};
        // The first sign-in by code makes an account without a password; a code proves the
        // address either way.
        const StoredUser user = UserStore::byEmailOrNew(db, email, now);
        UserStore::markVerified(db, user.id);
        // A reset: the forgotten password stops working, and so does every session that knew
        // it. The address's first proof: whoever registered it before may not be its owner, and
        // keeps neither the password they chose nor their sessions.
        if (redeemed.purpose == CodePurpose::reset || !user.verified) {
            // This runs before open, so only the session opened below survives. For example, an
            // account registered with a password but never verified loses both the password and
            // its sessions on its first code sign-in.
            UserStore::setPasswordHash(db, user.id, std::nullopt);
            SessionStore::revokeAll(db, user.id);
        }
        return CodeSignIn{Outcome::redeemed, sessions_.open(db, user.id, now)};
    });
    // Only refusals are reported to the limiter. refuseCode then throws for wrong or exhausted, so
    // tokens go out only for a redeemed code.
    if (result.outcome != Outcome::redeemed) fail(email, now);
    refuseCode(result.outcome);
    return tokensResponse(result.tokens);
}

HttpResponse AccountService::refresh(const HttpRequest& request) {
    const auto body = RequestBody::decode<RefreshBody>(request);
    // Refresh is not throttled. Every refusal from rotate, including a replayed token that has
    // just revoked its session, gets the same 401.
    const auto tokens = sessions_.rotate(body.refreshToken, clock_.nowMs());
    if (!tokens) throw HttpFailure(401, AccountMessages::sessionExpired);
    return tokensResponse(*tokens);
}

HttpResponse AccountService::logout(const HttpRequest& request) {
    // The answer is the same empty response whether or not the token matched a session.
    sessions_.revoke(RequestBody::decode<RefreshBody>(request).refreshToken);
    return emptyResponse();
}

HttpResponse AccountService::requestVerification(const HttpRequest& request) {
    const QString email = AccountInput::email(RequestBody::decode<EmailBody>(request).email);
    const qint64 now = clock_.nowMs();
    admit(request, email, now);
    // The same answer whether or not the address has an account that waits for confirmation.
    const auto code = database_.inTransaction([&](QSqlDatabase& db) -> std::optional<QString> {
        const std::optional<StoredUser> user = UserStore::byEmail(db, email);
        // A code is issued only for an existing account that is not yet verified, though admit has
        // counted the request either way.
        if (!user || user->verified) return std::nullopt;
        return codes_.issue(db, email, CodePurpose::verify, now);
    });
    if (code) deliverCode(email, CodePurpose::verify, *code);
    return emptyResponse();
}

HttpResponse AccountService::confirmVerification(const HttpRequest& request) {
    const auto body = RequestBody::decode<VerificationBody>(request);
    const QString email = AccountInput::email(body.email);
    const qint64 now = clock_.nowMs();
    admit(request, email, now);
    const Outcome outcome = database_.inTransaction([&](QSqlDatabase& db) {
        const auto redeemed = codes_.redeem(db, email, body.code, {CodePurpose::verify}, now);
        if (redeemed.outcome != Outcome::redeemed) return redeemed.outcome;
        // The code counts as redeemed even when no user holds this address any more.
        if (auto user = UserStore::byEmail(db, email)) UserStore::markVerified(db, user->id);
        return Outcome::redeemed;
    });
    if (outcome != Outcome::redeemed) fail(email, now);
    refuseCode(outcome);
    return emptyResponse();
}

HttpResponse AccountService::requestPasswordReset(const HttpRequest& request) {
    const QString email = AccountInput::email(RequestBody::decode<EmailBody>(request).email);
    const qint64 now = clock_.nowMs();
    admit(request, email, now);
    // The same answer whether or not the address has an account.
    const auto code = database_.inTransaction([&](QSqlDatabase& db) -> std::optional<QString> {
        // A reset code is issued only for an existing account; otherwise nothing is mailed.
        if (!UserStore::byEmail(db, email)) return std::nullopt;
        return codes_.issue(db, email, CodePurpose::reset, now);
    });
    if (code) deliverCode(email, CodePurpose::reset, *code);
    return emptyResponse();
}

HttpResponse AccountService::changePassword(const HttpRequest& request) {
    // The session is checked before the body is decoded, so an unauthenticated caller gets 401
    // whatever it sends.
    const SessionIdentity identity = requireSession(request);
    const auto body = RequestBody::decode<ChangePasswordBody>(request);
    AccountInput::newPassword(body.newPassword, settings_);
    const qint64 now = clock_.nowMs();
    QSqlDatabase db = database_.connection();
    const std::optional<StoredUser> user = UserStore::byId(db, identity.userId);
    if (!user) throw HttpFailure(401, AccountMessages::unauthorized);
    // An account without a password, such as one made or reset by code, sets one with its session
    // alone and is not throttled; only an existing password is checked.
    if (user->passwordHash) {
        admit(request, user->email, now);
        // A missing current password is checked as an empty string rather than refused outright.
        const QString current = body.currentPassword.value_or(QString());
        if (!hasher_.verify(*user->passwordHash, current)) {
            fail(user->email, now);
            throw HttpFailure(403, AccountMessages::wrongCurrentPassword);
        }
    }
    // The new hash is computed outside the transaction that stores it.
    const QString newHash = hasher_.hash(body.newPassword);
    database_.transaction([&](QSqlDatabase& tx) {
        UserStore::setPasswordHash(tx, user->id, newHash);
        // Every session ends, the caller's too: the client signs out after a change and signs
        // in again with the new password.
        SessionStore::revokeAll(tx, user->id);
    });
    return emptyResponse();
}

HttpResponse AccountService::deleteAccount(const HttpRequest& request) {
    const SessionIdentity identity = requireSession(request);
    const auto body = RequestBody::decode<PasswordBody>(request);
    QSqlDatabase db = database_.connection();
    const std::optional<StoredUser> user = UserStore::byId(db, identity.userId);
    if (!user) throw HttpFailure(401, AccountMessages::unauthorized);
    // An account signed up by code has no password to ask for: its valid session suffices.
    if (user->passwordHash) {
        const qint64 now = clock_.nowMs();
        admit(request, user->email, now);
        if (!hasher_.verify(*user->passwordHash, body.password)) {
            fail(user->email, now);
            throw HttpFailure(403, AccountMessages::wrongPassword);
        }
    }
    // The user row and any pending codes for the address are removed in one transaction.
    database_.transaction([&](QSqlDatabase& tx) {
        UserStore::remove(tx, user->id);
        EmailCodeStore::forget(tx, user->email);
    });
    return emptyResponse();
}

HttpResponse AccountService::profile(const HttpRequest& request) {
    const SessionIdentity identity = requireSession(request);
    QSqlDatabase db = database_.connection();
    const std::optional<StoredUser> user = UserStore::byId(db, identity.userId);
    if (!user) throw HttpFailure(401, AccountMessages::unauthorized);
    // The profile reports only whether a password exists, never the hash itself.
    return HttpResponse::json(
        json::encode(AccountProfile{user->email, user->passwordHash.has_value()}));
}

void AccountService::admit(const HttpRequest& request, const QString& email, qint64 nowMs) const {
    // The peer address selects the per-address bucket. A full bucket ends the request with 429
    // before any credential is checked.
    if (!limiter_.admit(request.peer.toString(), email, nowMs)) {
        throw HttpFailure(429, AccountMessages::tooManyAttempts);
    }
}

void AccountService::fail(const QString& email, qint64 nowMs) const {
    limiter_.fail(email, nowMs);
}

void AccountService::deliverCode(const QString& email, const QString& purpose,
                                 const QString& code) const {
    const AccountMail::Letter letter =
        AccountMail::codeLetter(purpose, code, (settings_.codeLifetimeSeconds + 59) / 60);
    try {
        mailer_.send(email, letter.subject, letter.text);
    } catch (const std::exception& error) {
        // The mailer's reason names the server's answer, never the letter.
        qCWarning(accountsLog) << "could not send a" << purpose << "code:" << error.what();
        // Any exception from the mailer becomes 503; each caller decides whether that reaches the
        // client.
        throw HttpFailure(503, AccountMessages::mailFailed);
    }
}

void AccountService::refuseCode(Outcome outcome) {
    // Both refusals are 400 with different texts, and any other outcome returns without throwing.
    if (outcome == Outcome::wrong) throw HttpFailure(400, AccountMessages::wrongCode);
    if (outcome == Outcome::exhausted) throw HttpFailure(400, AccountMessages::codeExhausted);
}

}  // namespace kestrova::server
