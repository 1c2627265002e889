#pragma once

#include <QtGlobal>

#include <memory>

#include "config/ServiceConfig.h"
#include "http/Router.h"

namespace kestrova::server {

class AccountService;
class Database;
class HttpFrontend;
class Mailer;
class ServiceClock;
class ServiceLog;
class VaultService;

// The whole service assembled from its configuration: the database (migrated at start), the
// mailer, the accounts and the vault with their routes, the health routes, and the front end.
class SyncService {
public:
    SyncService(ServiceConfig config, const ServiceClock& clock, ServiceLog& log);
    ~SyncService();
    SyncService(const SyncService&) = delete;
    SyncService& operator=(const SyncService&) = delete;

    // Makes the code key when its file is missing (with a log line), builds the parts, migrates
    // the database and starts listening; throws what a part throws when it cannot start
    // (StorageError, FrontendError, an unreadable guides file …).
    void start();
    // Finishes the requests in progress and stops.
    void stop();

    quint16 port() const;

private:
    void assemble();

    ServiceConfig config_;
    const ServiceClock& clock_;
    ServiceLog& log_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<Mailer> mailer_;
    std::unique_ptr<AccountService> accounts_;
    std::unique_ptr<VaultService> vault_;
    Router router_;
    std::unique_ptr<HttpFrontend> frontend_;
};

}  // namespace kestrova::server
