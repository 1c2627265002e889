/*
 * Lists the service's schema steps in version order, built once into a function-local static
 * vector on first call (its initialisation is thread-safe), and returns a reference to it.
 */
#include "Migration.h"

#include "auth/AccountsSchema.h"
#include "vault/VaultSchema.h"

namespace kestrova::server {

const std::vector<Migration>& serviceMigrations() {
    static const std::vector<Migration> steps{
        {1, QStringLiteral("accounts"), accountsSchema()},
        {2, QStringLiteral("vault"), vaultSchema()},
        {3, QStringLiteral("vault order on the items"), vaultOrderOnItemsSchema(),
         moveOrdersOntoItems},
        {4, QStringLiteral("vault order text dropped"), vaultOrderTextDropped()},
        {5, QStringLiteral("refresh successors"), refreshSuccessorSchema()},
    };
    return steps;
}

}  // namespace kestrova::server
