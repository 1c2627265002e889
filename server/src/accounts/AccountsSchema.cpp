#include "AccountsSchema.h"

namespace kestrova::server {

QStringList accountsSchema() {
    return {
        // email is stored in lower case: addresses are matched without regard to case.
        QStringLiteral("CREATE TABLE users ("
                       "id TEXT PRIMARY KEY, "
                       "email TEXT NOT NULL UNIQUE, "
                       "password_hash TEXT, "
                       "verified INTEGER NOT NULL DEFAULT 0, "
                       "created_ms BIGINT NOT NULL)"),
    };
}

}  // namespace kestrova::server
