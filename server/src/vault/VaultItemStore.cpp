/*
 * Reads and writes vault_items rows as StoredItem values, one statement per call, inside whatever
 * transaction the caller runs. Every reading or updating statement yields the `columns` list, and
 * readRow turns a row back into a StoredItem by column position.
 */
#include "VaultItemStore.h"

#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server::VaultItemStore {

namespace {

// readRow reads these by index 0 to 6, so the order here and there must match.
const QString columns =
    QStringLiteral("id, client_id, encrypted_payload, version, deleted_ms, created_ms, updated_ms");

QVariant nullable(const std::optional<qint64>& value) {
    // An absent value binds as a null of the column's type, so client_id or deleted_ms is stored
    // as SQL NULL.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant nullable(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

StoredItem readRow(const SqlRows& query) {
    StoredItem item;
    item.id = query.value(0).toString();
    if (!query.isNull(1)) item.clientId = query.value(1).toString();
    item.encryptedPayload = query.value(2).toString();
    item.version = query.value(3).toLongLong();
    if (!query.isNull(4)) item.deletedMs = query.value(4).toLongLong();
    item.createdMs = query.value(5).toLongLong();
    item.updatedMs = query.value(6).toLongLong();
    return item;
}

// Takes the rows by value, so the statement is reset when this returns; only the first row is
// read.
std::optional<StoredItem> single(SqlRows query) {
    if (!query.next()) return std::nullopt;
    return readRow(query);
}

}  // namespace

bool insertUnlessKnown(QSqlDatabase& db, const QString& userId, const StoredItem& item) {
    SqlRows query = execute(db,
                            QStringLiteral("INSERT INTO vault_items (") + columns +
                                QStringLiteral(", user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                                               "ON CONFLICT (user_id, client_id) DO NOTHING"),
                            {item.id, nullable(item.clientId), item.encryptedPayload, item.version,
                             nullable(item.deletedMs), item.createdMs, item.updatedMs, userId});
    // On a conflict no row changes, so false means the user already has an item with this
    // clientId. A conflict on any other constraint is not absorbed and execute throws. Rows whose
    // client_id is NULL never conflict with each other, in SQLite or PostgreSQL.
    return changedRows(query) == 1;
}

std::optional<StoredItem> find(QSqlDatabase& db, const QString& userId, const QString& id) {
    return single(execute(db,
                          QStringLiteral("SELECT ") + columns +
                              QStringLiteral(" FROM vault_items WHERE user_id = ? AND id = ?"),
                          {userId, id}));
}

std::optional<StoredItem> findByClientId(QSqlDatabase& db, const QString& userId,
                                         const QString& clientId) {
    return single(
        execute(db,
                QStringLiteral("SELECT ") + columns +
                    QStringLiteral(" FROM vault_items WHERE user_id = ? AND client_id = ?"),
                {userId, clientId}));
}

std::vector<StoredItem> changedSince(QSqlDatabase& db, const QString& userId,
                                     std::optional<qint64> sinceMs) {
    // Two statements, because comparing with a bound NULL is never true. The comparison is strict:
    // with sinceMs 1000 a row at 1000 is left out and one at 1001 is included. id breaks ties in
    // updated_ms, so the order is stable.
    SqlRows query = sinceMs ? execute(db,
                                      QStringLiteral("SELECT ") + columns +
                                          QStringLiteral(" FROM vault_items WHERE user_id = ? AND "
                                                         "updated_ms > ? ORDER BY updated_ms, id"),
                                      {userId, *sinceMs})
                            : execute(db,
                                      QStringLiteral("SELECT ") + columns +
                                          QStringLiteral(" FROM vault_items WHERE user_id = ? "
                                                         "ORDER BY updated_ms, id"),
                                      {userId});
    std::vector<StoredItem> items;
    while (query.next()) items.push_back(readRow(query));
    return items;
}

std::vector<QString> liveIds(QSqlDatabase& db, const QString& userId) {
    // Deleted items stay as rows with deleted_ms set; only rows where it is NULL are listed, in no
    // set order.
    SqlRows query = execute(
        db, QStringLiteral("SELECT id FROM vault_items WHERE user_id = ? AND deleted_ms IS NULL"),
        {userId});
    std::vector<QString> ids;
    while (query.next()) ids.push_back(query.value(0).toString());
    return ids;
}

// Only the payload, deletion mark and change time are taken from `item`; its version, clientId and
// createdMs are not written.
StoredItem update(QSqlDatabase& db, const QString& userId, const StoredItem& item) {
    // The new version is decided by the UPDATE itself, from the row as it stands.
    auto stored = single(execute(
        db,
        QStringLiteral("UPDATE vault_items SET encrypted_payload = ?, version = version + 1, "
                       "deleted_ms = ?, updated_ms = ? WHERE user_id = ? AND id = ? RETURNING ") +
            columns,
        {item.encryptedPayload, nullable(item.deletedMs), item.updatedMs, userId, item.id}));
    // No returned row means the user has no item with this id.
    if (!stored) throw StorageError(QStringLiteral("the updated vault item is missing"));
    return *stored;
}

}  // namespace kestrova::server::VaultItemStore
