#pragma once

#include <QString>

#include "auth/AccountsSettings.h"
#include "auth/AttemptLimiter.h"
#include "auth/EmailCodeStore.h"
#include "auth/PasswordHasher.h"
#include "auth/SessionStore.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"

namespace kestrova::server {

class Database;
class Mailer;
class Router;
class ServiceClock;

// Users, passwords, e-mail codes and tokens: every "auth/…" route.
//
// Status rules the client relies on: 401 only for a missing, expired or revoked token (the
// client refreshes on it) and for a refused refresh token (the client signs out on it) — and,
// as the client expects, for a refused password sign-in, a call that carries no token; a wrong
// password on a signed-in call is 403; 429 when the attempt limits are reached; 503 when too many
// passwords are being hashed at once.
//
// An address is proved by a code mailed to it. Until then the account may sign in and read its
// profile, but not use the vault. The first proof by a sign-in code (or a reset code) is the
// owner's: whatever was set up before it — a password, sessions — may be a stranger's who
// registered the address, and goes. A verification code proves the registrant's own address and
// keeps both.
class AccountService {
public:
    AccountService(Database& database, const ServiceClock& clock, Mailer& mailer,
                   AccountsSettings settings);

    void install(Router& router);

    // The user id of the request's valid access token; throws HttpFailure 401 when the token is
    // missing, expired or revoked.
    QString requireUser(const HttpRequest& request) const;
    // The same for an account whose address has been proved; throws HttpFailure 403 for one
    // whose address never was. The vault asks this: an address anyone may have typed in gets no
    // storage until its owner confirms it.
    QString requireVerifiedUser(const HttpRequest& request) const;

    // The user and the session of the request's valid access token; throws as requireUser.
    SessionIdentity requireSession(const HttpRequest& request) const;

private:
    HttpResponse registerAccount(const HttpRequest& request);
    HttpResponse login(const HttpRequest& request);
    HttpResponse requestSignInCode(const HttpRequest& request);
    HttpResponse confirmSignInCode(const HttpRequest& request);
    HttpResponse refresh(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse requestVerification(const HttpRequest& request);
    HttpResponse confirmVerification(const HttpRequest& request);
    HttpResponse requestPasswordReset(const HttpRequest& request);
    HttpResponse changePassword(const HttpRequest& request);
    HttpResponse deleteAccount(const HttpRequest& request);
    HttpResponse profile(const HttpRequest& request);

    // Counts the attempt; throws 429 when the address, the account from this address or the
    // account's failures are over their limit.
    void admit(const HttpRequest& request, const QString& email, qint64 nowMs) const;
    // Counts a failed attempt on the account (a wrong password or code).
    void fail(const QString& email, qint64 nowMs) const;
    // Mails a code; throws 503 when the letter cannot be sent (the code is of no use then).
    void deliverCode(const QString& email, const QString& purpose, const QString& code) const;
    static void refuseCode(EmailCodeStore::Outcome outcome);

    Database& database_;
    const ServiceClock& clock_;
    Mailer& mailer_;
    AccountsSettings settings_;
    PasswordHasher hasher_;
    SessionStore sessions_;
    EmailCodeStore codes_;
    AttemptLimiter limiter_;
};

}  // namespace kestrova::server
