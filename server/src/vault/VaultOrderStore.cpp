/*
 * Keeps each user's item order as order_place on vault_items, with order_version and
 * order_updated_ms on the user's vault_state row. read lists placed items, replace rewrites the
 * whole order only when the caller's version is current, and append and remove change one item.
 * Every real change raises the version.
 */
#include "VaultOrderStore.h"

#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server::VaultOrderStore {

namespace {

// Raises the order's version; answers the new one.
qint64 raiseVersion(QSqlDatabase& db, const QString& userId, qint64 changeMs) {
    // Needs the user's vault_state row, which VaultClock::nextChange creates; without it this
    // throws StorageError.
    SqlRows query = execute(db,
                            QStringLiteral("UPDATE vault_state SET order_version = "
                                           "order_version + 1, order_updated_ms = ? "
                                           "WHERE user_id = ? RETURNING order_version"),
                            {changeMs, userId});
    if (!query.next()) throw StorageError(QStringLiteral("the vault state row is missing"));
    return query.value(0).toLongLong();
}

}  // namespace

StoredOrder read(QSqlDatabase& db, const QString& userId) {
    SqlRows state = execute(db,
                            QStringLiteral("SELECT order_version, order_updated_ms "
                                           "FROM vault_state WHERE user_id = ?"),
                            {userId});
    StoredOrder order;
    // With no vault_state row the caller gets a default-constructed StoredOrder with no items.
    if (!state.next()) return order;
    order.version = state.value(0).toLongLong();
    if (!state.isNull(1)) order.updatedMs = state.value(1).toLongLong();
    // Items with a NULL order_place are not in the order; gaps between places do not matter, only
    // their order.
    SqlRows items = execute(db,
                            QStringLiteral("SELECT id FROM vault_items WHERE user_id = ? AND "
                                           "order_place IS NOT NULL ORDER BY order_place"),
                            {userId});
    while (items.next()) order.itemIds.push_back(items.value(0).toString());
    return order;
}

bool replace(QSqlDatabase& db, const QString& userId, const std::vector<QString>& itemIds,
             qint64 expectedVersion, qint64 changeMs) {
    SqlRows query = execute(db,
                            QStringLiteral("UPDATE vault_state SET order_version = "
                                           "order_version + 1, order_updated_ms = ? "
                                           "WHERE user_id = ? AND order_version = ? "
                                           "RETURNING order_version"),
                            {changeMs, userId, expectedVersion});
    // The check and the raise are one UPDATE, so two writers both expecting version 4 cannot both
    // succeed. The second finds 5, gets false, and the order is left untouched.
    if (!query.next()) return false;
    place(db, userId, itemIds, query.value(0).toLongLong());
    return true;
}

void append(QSqlDatabase& db, const QString& userId, const QString& itemId, qint64 changeMs) {
    // The place is the version this change makes; an item already in the order keeps its place
    // and the version stays.
    SqlRows query = execute(
        db,
        QStringLiteral("UPDATE vault_items SET order_place = (SELECT order_version + 1 FROM "
                       "vault_state WHERE user_id = ?) "
                       "WHERE user_id = ? AND id = ? AND order_place IS NULL"),
        {userId, userId, itemId});
    // No row changes when the item already has a place or is not the user's, and then the version
    // is not raised.
    if (changedRows(query) == 1) raiseVersion(db, userId, changeMs);
}

void remove(QSqlDatabase& db, const QString& userId, const QString& itemId, qint64 changeMs) {
    SqlRows query = execute(db,
                            QStringLiteral("UPDATE vault_items SET order_place = NULL "
                                           "WHERE user_id = ? AND id = ? AND "
                                           "order_place IS NOT NULL"),
                            {userId, itemId});
    // Likewise the version rises only when the item had a place.
    if (changedRows(query) == 1) raiseVersion(db, userId, changeMs);
}

void place(QSqlDatabase& db, const QString& userId, const std::vector<QString>& itemIds,
           qint64 version) {
    // Clearing every place first drops the items missing from itemIds out of the order.
    execute(db,
            QStringLiteral("UPDATE vault_items SET order_place = NULL "
                           "WHERE user_id = ? AND order_place IS NOT NULL"),
            {userId});
    // Places end at `version`: with version 7 and three ids they become 5, 6 and 7, so an item
    // appended at version 8 sorts after them. An unknown id matches no row but still uses up a
    // place, and a repeated id ends at its later place.
    qint64 place = version - static_cast<qint64>(itemIds.size());
    for (const QString& id : itemIds) {
        execute(
            db,
            QStringLiteral("UPDATE vault_items SET order_place = ? WHERE user_id = ? AND id = ?"),
            {++place, userId, id});
    }
}

}  // namespace kestrova::server::VaultOrderStore
