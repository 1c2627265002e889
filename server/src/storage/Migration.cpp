#include "Migration.h"

#include "accounts/AccountsSchema.h"
#include "vault/VaultSchema.h"

namespace kestrova::server {

const std::vector<Migration>& serviceMigrations() {
    static const std::vector<Migration> steps{
        {1, QStringLiteral("accounts"), accountsSchema()},
        {2, QStringLiteral("vault"), vaultSchema()},
    };
    return steps;
}

}  // namespace kestrova::server
