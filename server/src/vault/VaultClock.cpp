#include "VaultClock.h"

#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server::VaultClock {

qint64 nextChange(QSqlDatabase& db, const QString& userId, qint64 nowMs) {
    // The row appears at the user's first change; a concurrent first change finds it there.
    execute(db,
            QStringLiteral("INSERT INTO vault_state (user_id, clock_ms, order_ids, order_version) "
                           "VALUES (?, 0, '[]', 0) ON CONFLICT (user_id) DO NOTHING"),
            {userId});
    QSqlQuery query = execute(db,
                              QStringLiteral("UPDATE vault_state SET clock_ms = CASE WHEN ? > "
                                             "clock_ms THEN ? ELSE clock_ms + 1 END "
                                             "WHERE user_id = ? RETURNING clock_ms"),
                              {nowMs, nowMs, userId});
    if (!query.next()) throw StorageError(QStringLiteral("the vault clock row is missing"));
    return query.value(0).toLongLong();
}

}  // namespace kestrova::server::VaultClock
