#include "VaultOrderStore.h"

#include <algorithm>

#include "json/Json.h"
#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server::VaultOrderStore {

namespace {

QString encodeIds(const std::vector<QString>& ids) {
    JsonWriter writer;
    writer.beginArray();
    for (const QString& id : ids) writer.value(id);
    writer.endArray();
    return QString::fromUtf8(writer.take());
}

std::vector<QString> decodeIds(const QString& text) {
    const QJsonArray array = JsonRead::array(json::parseDocument(text.toUtf8()), QString());
    std::vector<QString> ids;
    ids.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        ids.push_back(JsonRead::string(array.at(i), JsonRead::indexPath(QString(), i)));
    }
    return ids;
}

}  // namespace

StoredOrder read(QSqlDatabase& db, const QString& userId) {
    QSqlQuery query = execute(db,
                              QStringLiteral("SELECT order_ids, order_version, order_updated_ms "
                                             "FROM vault_state WHERE user_id = ?"),
                              {userId});
    StoredOrder order;
    if (!query.next()) return order;
    try {
        order.itemIds = decodeIds(query.value(0).toString());
    } catch (const DecodingError& error) {
        // The column is the service's own writing: a fault here is the database's, not the
        // request's (which a DecodingError would answer with 400).
        throw StorageError(QStringLiteral("a stored order does not decode: ") + error.detail());
    }
    order.version = query.value(1).toLongLong();
    if (!query.isNull(2)) order.updatedMs = query.value(2).toLongLong();
    return order;
}

bool replace(QSqlDatabase& db, const QString& userId, const std::vector<QString>& itemIds,
             qint64 expectedVersion, qint64 changeMs) {
    QSqlQuery query = execute(db,
                              QStringLiteral("UPDATE vault_state SET order_ids = ?, "
                                             "order_version = order_version + 1, "
                                             "order_updated_ms = ? "
                                             "WHERE user_id = ? AND order_version = ?"),
                              {encodeIds(itemIds), changeMs, userId, expectedVersion});
    return changedRows(query) == 1;
}

void append(QSqlDatabase& db, const QString& userId, const QString& itemId, qint64 changeMs) {
    StoredOrder order = read(db, userId);
    if (std::find(order.itemIds.begin(), order.itemIds.end(), itemId) != order.itemIds.end())
        return;
    order.itemIds.push_back(itemId);
    if (!replace(db, userId, order.itemIds, order.version, changeMs))
        throw StorageError(QStringLiteral("the order changed under its row lock"));
}

void remove(QSqlDatabase& db, const QString& userId, const QString& itemId, qint64 changeMs) {
    StoredOrder order = read(db, userId);
    const auto it = std::find(order.itemIds.begin(), order.itemIds.end(), itemId);
    if (it == order.itemIds.end()) return;
    order.itemIds.erase(it);
    if (!replace(db, userId, order.itemIds, order.version, changeMs))
        throw StorageError(QStringLiteral("the order changed under its row lock"));
}

}  // namespace kestrova::server::VaultOrderStore
