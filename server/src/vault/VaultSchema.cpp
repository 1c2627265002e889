#include "VaultSchema.h"

#include <QJsonArray>
#include <QSqlQuery>

#include "core/json/Json.h"
#include "storage/Database.h"
#include "storage/StorageError.h"
#include "vault/VaultOrderStore.h"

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

QStringList vaultOrderOnItemsSchema() {
    // NULL: the item is not in the order (a tombstone).
    return {QStringLiteral("ALTER TABLE vault_items ADD COLUMN order_place BIGINT")};
}

void moveOrdersOntoItems(QSqlDatabase& db) {
    SqlRows orders =
        execute(db, QStringLiteral("SELECT user_id, order_ids, order_version FROM vault_state"));
    while (orders.next()) {
        const QString userId = orders.value(0).toString();
        const qint64 version = orders.value(2).toLongLong();
        std::vector<QString> ids;
        try {
            const QJsonArray array =
                JsonRead::array(json::parseDocument(orders.value(1).toString().toUtf8()), {});
            for (qsizetype i = 0; i < array.size(); ++i)
                ids.push_back(JsonRead::string(array.at(i), JsonRead::indexPath({}, i)));
        } catch (const DecodingError& error) {
            throw StorageError(QStringLiteral("a stored order does not decode: ") + error.detail());
        }
        VaultOrderStore::place(db, userId, ids, version);
    }
}

QStringList vaultOrderTextDropped() {
    return {QStringLiteral("ALTER TABLE vault_state DROP COLUMN order_ids")};
}

}  // namespace kestrova::server
