#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace kestrova::server::VaultOrderStore {

// The user's order as vault_state keeps it.
struct StoredOrder {
    std::vector<QString> itemIds;  // lower-case UUID text, first shown first
    qint64 version = 0;
    std::optional<qint64> updatedMs;
};

// The order of a user who never changed the vault is empty, at version 0.
StoredOrder read(QSqlDatabase& db, const QString& userId);

// Writes the order if its version is still `expectedVersion`, and raises the version by one; the
// condition sits in the UPDATE, so two writers of the same version cannot both succeed. Answers
// whether it wrote. The user's vault_state row must exist (VaultClock::nextChange makes it).
bool replace(QSqlDatabase& db, const QString& userId, const std::vector<QString>& itemIds,
             qint64 expectedVersion, qint64 changeMs);

// The order follows the items: a new or restored item goes last, a deleted one leaves it. Both
// raise the version, so a client that read the order before cannot write over the change.
void append(QSqlDatabase& db, const QString& userId, const QString& itemId, qint64 changeMs);
void remove(QSqlDatabase& db, const QString& userId, const QString& itemId, qint64 changeMs);

}  // namespace kestrova::server::VaultOrderStore
