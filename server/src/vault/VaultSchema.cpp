#include "VaultSchema.h"

namespace kestrova::server {

QStringList vaultSchema() {
    return {};
}

}  // namespace kestrova::server
