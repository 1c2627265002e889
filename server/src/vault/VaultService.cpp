#include "VaultService.h"

namespace kestrova::server {

VaultService::VaultService(Database& database, const ServiceClock& clock, VaultSettings settings,
                           Authenticate authenticate)
    : database_(database),
      clock_(clock),
      settings_(std::move(settings)),
      authenticate_(std::move(authenticate)) {}

void VaultService::install(Router&) {}

}  // namespace kestrova::server
