#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

#include "vault/StoredItem.h"

namespace kestrova::server::VaultItemStore {

// The statements on vault_items. Every one names the user: an item of another user is never
// found, listed or changed.

// Inserts the item unless the user already has one with its clientId; answers whether it did.
bool insertUnlessKnown(QSqlDatabase& db, const QString& userId, const StoredItem& item);
std::optional<StoredItem> find(QSqlDatabase& db, const QString& userId, const QString& id);
std::optional<StoredItem> findByClientId(QSqlDatabase& db, const QString& userId,
                                         const QString& clientId);
// The user's items changed strictly after `sinceMs` (every item when absent), oldest change
// first.
std::vector<StoredItem> changedSince(QSqlDatabase& db, const QString& userId,
                                     std::optional<qint64> sinceMs);
// The ids of the user's items that are not deleted.
std::vector<QString> liveIds(QSqlDatabase& db, const QString& userId);
// Writes the item's payload, deletion mark and change time; its version goes up by one.
// Answers the item as stored.
StoredItem update(QSqlDatabase& db, const QString& userId, const StoredItem& item);

}  // namespace kestrova::server::VaultItemStore
