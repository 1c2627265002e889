#include "VaultSchema.h"

namespace kestrova::server {

QStringList vaultSchema() {
    return {
        // One row per item, tombstones included (deleted_ms set): a client that pulls later still
        // learns of the deletion. The payload rests only in its sealed form (base64 of AES-256-GCM
        // under the service's key, the item id bound in as associated data). client_id is the
        // creating client's own id for the item, as sent; it makes creates idempotent.
        QStringLiteral("CREATE TABLE vault_items ("
                       "id TEXT PRIMARY KEY, "
                       "user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
                       "client_id TEXT, "
                       "encrypted_payload TEXT NOT NULL, "
                       "version BIGINT NOT NULL, "
                       "deleted_ms BIGINT, "
                       "created_ms BIGINT NOT NULL, "
                       "updated_ms BIGINT NOT NULL, "
                       "UNIQUE (user_id, client_id))"),
        // The "since" listing: one user's items by change time.
        QStringLiteral("CREATE INDEX vault_items_by_change ON vault_items (user_id, updated_ms)"),
        // Per user: the time of the last change (see VaultClock) and the order of the items, a
        // JSON array of lower-case ids with the version that guards concurrent writers.
        QStringLiteral("CREATE TABLE vault_state ("
                       "user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE, "
                       "clock_ms BIGINT NOT NULL, "
                       "order_ids TEXT NOT NULL, "
                       "order_version BIGINT NOT NULL, "
                       "order_updated_ms BIGINT)"),
    };
}

}  // namespace kestrova::server
