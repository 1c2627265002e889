/*
 * Reads and writes rows of the users table on the caller's connection. Reads share one column list
 * and return the first matching row. Each write is a single statement, and its condition (the
 * email conflict clause, or the expected old hash) decides races between processes.
 */
#include "UserStore.h"

#include <stdexcept>

#include "auth/SecretTokens.h"
#include "storage/Database.h"

namespace kestrova::server::UserStore {

namespace {
const QString columns = QStringLiteral("SELECT id, email, password_hash, verified FROM users ");

// Column order follows columns: id, email, password_hash, verified. A NULL hash leaves the
// optional empty.
std::optional<StoredUser> first(SqlRows& query) {
    if (!query.next()) return std::nullopt;
    StoredUser user{query.value(0).toString(), query.value(1).toString(), std::nullopt,
                    query.value(3).toInt() != 0};
    if (!query.value(2).isNull()) user.passwordHash = query.value(2).toString();
    return user;
}

QVariant nullable(const std::optional<QString>& text) {
    // An empty optional becomes a null QVariant of string type, so the column is written as NULL.
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}
}  // namespace

std::optional<StoredUser> byEmail(QSqlDatabase& db, const QString& email) {
    SqlRows query = execute(db, columns + QStringLiteral("WHERE email = ?"), {email});
    return first(query);
}

std::optional<StoredUser> byId(QSqlDatabase& db, const QString& id) {
    SqlRows query = execute(db, columns + QStringLiteral("WHERE id = ?"), {id});
    return first(query);
}

bool create(QSqlDatabase& db, const StoredUser& user, qint64 nowMs) {
    SqlRows query =
        execute(db,
                QStringLiteral("INSERT INTO users (id, email, password_hash, "
                               "verified, created_ms) VALUES (?, ?, ?, ?, ?) "
                               "ON CONFLICT (email) DO NOTHING"),
                {user.id, user.email, nullable(user.passwordHash), user.verified ? 1 : 0, nowMs});
    // A duplicate address hits ON CONFLICT and changes no row, which gives false.
    return changedRows(query) == 1;
}

// Looks up, inserts, then looks up again; the second lookup covers an insert that lost to a
// concurrent one.
StoredUser byEmailOrNew(QSqlDatabase& db, const QString& email, qint64 nowMs) {
    if (auto user = byEmail(db, email)) return *user;
    const StoredUser fresh{SecretTokens::newId(), email, std::nullopt, false};
    if (create(db, fresh, nowMs)) return fresh;
    // Another process made it a moment ago: its row is the account.
    if (auto user = byEmail(db, email)) return *user;
    throw std::runtime_error("an account vanished while it was being made");
}

void setPasswordHash(QSqlDatabase& db, const QString& id,
                     const std::optional<QString>& passwordHash) {
    execute(db, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
            {nullable(passwordHash), id});
}

void replacePasswordHash(QSqlDatabase& db, const QString& id, const QString& previous,
                         const QString& passwordHash) {
    // Changes no row when the stored hash is no longer `previous`, and the caller is not told.
    execute(db,
            QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ? AND password_hash = ?"),
            {passwordHash, id, previous});
}

void markVerified(QSqlDatabase& db, const QString& id) {
    execute(db, QStringLiteral("UPDATE users SET verified = 1 WHERE id = ?"), {id});
}

void remove(QSqlDatabase& db, const QString& id) {
    execute(db, QStringLiteral("DELETE FROM users WHERE id = ?"), {id});
}

}  // namespace kestrova::server::UserStore
