#pragma once

#include <QString>

#include <functional>

#include "http/HttpRequest.h"
#include "vault/VaultSettings.h"

namespace kestrova::server {

class Database;
class Router;
class ServiceClock;

// The "vault/…" routes and the public "guides" listing.
class VaultService {
public:
    // `authenticate` answers the user id of a request or throws HttpFailure 401.
    using Authenticate = std::function<QString(const HttpRequest&)>;

    VaultService(Database& database, const ServiceClock& clock, VaultSettings settings,
                 Authenticate authenticate);

    void install(Router& router);

private:
    Database& database_;
    const ServiceClock& clock_;
    VaultSettings settings_;
    Authenticate authenticate_;
};

}  // namespace kestrova::server
