/*
 * Stores the database, clock, mailer and settings it is given; install binds no route, and
 * requireUser refuses every request with HttpFailure 401.
 */
#include "AccountService.h"

#include "http/HttpFailure.h"

namespace kestrova::server {

AccountService::AccountService(Database& database, const ServiceClock& clock, Mailer& mailer,
                               AccountsSettings settings)
    : database_(database), clock_(clock), mailer_(mailer), settings_(std::move(settings)) {}

void AccountService::install(Router&) {}

QString AccountService::requireUser(const HttpRequest&) const {
    throw HttpFailure(401, QStringLiteral("Требуется вход."));
}

}  // namespace kestrova::server
