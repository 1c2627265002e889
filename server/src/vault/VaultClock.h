#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kestrova::server::VaultClock {

// Takes the time of one change to a user's vault, inside the transaction that makes the change,
// and returns it (milliseconds since the epoch): `nowMs` when that is later than the user's last
// change, else one millisecond after it. Call it first in every writing transaction.
//
// The client pulls with a strict cursor: it asks for changes after the newest updatedAt it has
// seen. That is only safe when, per user, no two changes share a millisecond and no change
// commits with a time earlier than one a reader could already see. Deciding the time in the
// database gives both, across threads and processes and whatever their clocks say: the upsert
// of the user's vault_state row locks it until the transaction ends (SQLite's write lock, a row
// lock in PostgreSQL), so one user's writes run one after another, each with a time strictly
// after the previous committed one.
qint64 nextChange(QSqlDatabase& db, const QString& userId, qint64 nowMs);

}  // namespace kestrova::server::VaultClock
