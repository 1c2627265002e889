/*
 * Owns every part of the service and wires the parts together lazily. start() builds them through
 * assemble(), migrates the database and opens the front end; stop() shuts the front end down and
 * drops it. The presence of the front end marks a started service, so a repeated start() or stop()
 * does nothing.
 */
#include "SyncService.h"

#include "auth/AccountService.h"
#include "common/ServiceLog.h"
#include "config/KeyFile.h"
#include "http/HttpFrontend.h"
#include "mail/Mailer.h"
#include "mail/MailerFactory.h"
#include "service/HealthRoutes.h"
#include "storage/Database.h"
#include "vault/VaultService.h"

namespace kestrova::server {

SyncService::SyncService(ServiceConfig config, const ServiceClock& clock, ServiceLog& log)
    : config_(std::move(config)), clock_(clock), log_(log) {}

// The front end is stopped explicitly first. The members then go in reverse order of declaration,
// so the router outlives the front end, and the database and mailer outlive the services built on
// them.
SyncService::~SyncService() {
    stop();
}

// The one place that decides which parts make the service and how they meet.
void SyncService::assemble() {
    if (config_.accounts.codeKey.isEmpty()) {
        // A deployment from before the code key: codes live minutes, so a new key loses little.
        bool created = false;
        // An empty key in the configuration is loaded from the key file, or a new key is written
        // there; only a new key is logged.
        config_.accounts.codeKey = KeyFile::createUnlessPresent(config_.codeKeyFile, created);
        if (created) {
            log_.event(LogLevel::warning, QStringLiteral("code key created"),
                       {{QStringLiteral("file"), config_.codeKeyFile},
                        {QStringLiteral("note"),
                         QStringLiteral("copy it beside the sealing key of every process of this "
                                        "deployment")}});
        }
    }
    database_ = std::make_unique<Database>(config_.database);
    mailer_ = makeMailer(config_.mail);
    accounts_ = std::make_unique<AccountService>(*database_, clock_, *mailer_, config_.accounts);
    // The vault asks the accounts to verify each request's user through this raw pointer. It stays
    // valid because accounts_ is declared before vault_ and so is destroyed after it.
    AccountService* accounts = accounts_.get();
    vault_ = std::make_unique<VaultService>(
        *database_, clock_, config_.vault,
        [accounts](const HttpRequest& request) { return accounts->requireVerifiedUser(request); });
    accounts_->install(router_);
    vault_->install(router_);
    installHealthRoutes(router_, *database_);
    frontend_ = std::make_unique<HttpFrontend>(router_, config_.http, log_);
}

void SyncService::start() {
    if (frontend_) return;
    assemble();
    database_->migrate();
    frontend_->start();
    log_.event(LogLevel::info, QStringLiteral("started"),
               {{QStringLiteral("address"), config_.http.listenAddress},
                {QStringLiteral("port"), frontend_->port()},
                {QStringLiteral("https"), frontend_->secure()},
                {QStringLiteral("basePath"), config_.http.basePath},
                {QStringLiteral("database"), config_.database.backend == SqlBackend::sqlite
                                                 ? QStringLiteral("sqlite")
                                                 : QStringLiteral("postgresql")}});
}

void SyncService::stop() {
    if (!frontend_) return;
    // The "stopped" line is logged only when the front end reported a port other than 0.
    const bool served = frontend_->port() != 0;
    frontend_->stop();
    frontend_.reset();
    if (served) log_.event(LogLevel::info, QStringLiteral("stopped"));
}

quint16 SyncService::port() const {
    return frontend_ ? frontend_->port() : 0;
}

}  // namespace kestrova::server
