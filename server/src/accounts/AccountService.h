#pragma once

#include <QString>

#include "accounts/AccountsSettings.h"
#include "http/HttpRequest.h"

namespace kestrova::server {

class Database;
class Mailer;
class Router;
class ServiceClock;

// Users, passwords, e-mail codes and tokens: every "auth/…" route.
class AccountService {
public:
    AccountService(Database& database, const ServiceClock& clock, Mailer& mailer,
                   AccountsSettings settings);

    void install(Router& router);

    // The user id of the request's valid access token; throws HttpFailure 401 when the token is
    // missing, expired or revoked.
    QString requireUser(const HttpRequest& request) const;

private:
    Database& database_;
    const ServiceClock& clock_;
    Mailer& mailer_;
    AccountsSettings settings_;
};

}  // namespace kestrova::server
