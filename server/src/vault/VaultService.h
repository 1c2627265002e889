#pragma once

#include <QString>

#include <functional>

#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/Router.h"
#include "vault/GuideCatalog.h"
#include "vault/PayloadSealer.h"
#include "vault/VaultSettings.h"

namespace kestrova {
struct RemoteVaultItem;
}

namespace kestrova::server {

class Database;
class ServiceClock;
struct StoredItem;

// The "vault/…" routes and the public "guides" listing.
//
// Every change to a user's vault runs in one transaction that first takes the change's time
// from VaultClock (which also serialises the user's writers); versions, the order's version and
// idempotent creates are decided there by the database, never in this object, so several
// service processes can share one database.
//
// Versions: a new item starts at 1; every change the service carries out (an update, a deletion,
// a restoration) raises it by one, whatever version the body names. Every answer that carries one
// item carries its version as a strong entity tag too (ETag: "3"); an update or a deletion with
// If-Match goes ahead only while the item is at a version it names, else 412 and nothing changes.
// Without If-Match a change is not checked against the version: older clients find conflicts
// themselves from the change times they pull.
//
// Limits: a payload of at most 4 KiB as JSON (413) with digits 6 to 10 and a period of 1 to
// 3600 seconds (400), and at most `maxItems` items per account, tombstones included (409).
class VaultService {
public:
    // `authenticate` answers the user id of a request or throws HttpFailure 401.
    using Authenticate = std::function<QString(const HttpRequest&)>;

    // Throws crypto::CryptoError when the sealing key is not 32 bytes and GuideFileError when
    // the guide file cannot be used: both stop the start.
    VaultService(Database& database, const ServiceClock& clock, VaultSettings settings,
                 Authenticate authenticate);

    void install(Router& router);

private:
    HttpResponse listItems(const HttpRequest& request) const;
    HttpResponse createItem(const HttpRequest& request) const;
    HttpResponse updateItem(const HttpRequest& request, const RouteParams& params) const;
    HttpResponse deleteItem(const HttpRequest& request, const RouteParams& params) const;
    HttpResponse readOrder(const HttpRequest& request) const;
    HttpResponse writeOrder(const HttpRequest& request) const;

    RemoteVaultItem toWire(const StoredItem& item) const;
    HttpResponse itemAnswer(const StoredItem& item, int status = 200) const;

    Database& database_;
    const ServiceClock& clock_;
    Authenticate authenticate_;
    PayloadSealer sealer_;
    GuideCatalog guides_;
    int maxItems_;
};

}  // namespace kestrova::server
