#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace kestrova::server::VaultOrderStore {

// The user's order: the version and change time in vault_state, and on each item of the order
// its place (vault_items.order_place; NULL for an item outside the order). The order lists the
// user's items with a place, lowest place first.
//
// Places are taken from the order's version, which every change to the order raises: an item
// that joins the order is placed at the version its joining makes, and an upload places its
// items just below the version it makes. So every place is at most the order's version, and an
// item that joins later goes after all the others, whoever placed them.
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

// Makes `itemIds` the user's order as it stands at `version`, leaving the version as it is.
void place(QSqlDatabase& db, const QString& userId, const std::vector<QString>& itemIds,
           qint64 version);

}  // namespace kestrova::server::VaultOrderStore
