#include "VaultClock.h"

#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server::VaultClock {

qint64 nextChange(QSqlDatabase& db, const QString& userId, qint64 nowMs) {
    // The row appears at the user's first change; a concurrent first change finds it there and
    // takes the update instead.
    SqlRows query =
        execute(db,
                QStringLiteral(
                    "INSERT INTO vault_state (user_id, clock_ms, order_version) VALUES (?, ?, 0) "
                    "ON CONFLICT (user_id) DO UPDATE SET clock_ms = CASE WHEN "
                    "excluded.clock_ms > vault_state.clock_ms THEN excluded.clock_ms "
                    "ELSE vault_state.clock_ms + 1 END RETURNING clock_ms"),
                {userId, nowMs});
    if (!query.next()) throw StorageError(QStringLiteral("the vault clock row is missing"));
    return query.value(0).toLongLong();
}

}  // namespace kestrova::server::VaultClock
