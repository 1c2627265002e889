/*
 * Keeps sign-in sessions in the database, with both tokens stored only as hashes. open adds a row
 * inside the caller's transaction. rotate swaps a refresh token for a new pair and files the old
 * hash in retired_refresh_tokens. revoke and revokeAll set the revoked flag. authenticate maps an
 * access token to its user and session. A hash found among the retired ones lets rotate and revoke
 * end the session it came from.
 */
#include "SessionStore.h"

#include "accounts/SecretTokens.h"
#include "storage/Database.h"

namespace kestrova::server {

using SecretTokens::hashToken;

// Lifetimes are held in milliseconds to compare with nowMs. With the defaults, 900 s becomes
// 900000 ms and 60 days becomes 5184000000 ms, which needs the qint64.
SessionStore::SessionStore(Database& database, const AccountsSettings& settings)
    : database_(database),
      accessLifetimeMs_(settings.accessTokenLifetimeSeconds * 1000),
      refreshLifetimeMs_(settings.refreshTokenLifetimeSeconds * 1000) {}

TokenResponse SessionStore::open(QSqlDatabase& db, const QString& userId, qint64 nowMs) const {
    // Rows past their refresh lifetime are of no use, not even for spotting a replay.
    execute(db,
            QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND refresh_expires_ms <= ?"),
            {userId, nowMs});
    // The plain tokens leave only in the returned pair; the row gets their hashes.
    TokenResponse tokens{SecretTokens::newToken(), SecretTokens::newToken()};
    execute(
        db,
        QStringLiteral("INSERT INTO sessions (id, user_id, refresh_hash, refresh_expires_ms, "
                       "access_hash, access_expires_ms, revoked, created_ms) "
                       "VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
        {SecretTokens::newId(), userId, hashToken(tokens.refreshToken), nowMs + refreshLifetimeMs_,
         hashToken(tokens.accessToken), nowMs + accessLifetimeMs_, nowMs});
    return tokens;
}

std::optional<TokenResponse> SessionStore::rotate(const QString& refreshToken, qint64 nowMs) const {
    const QString oldHash = hashToken(refreshToken);
    return database_.inTransaction([&](QSqlDatabase& db) -> std::optional<TokenResponse> {
        // The new pair is made before the UPDATE so that checking the old token and storing the
        // replacement happen in a single statement.
        TokenResponse tokens{SecretTokens::newToken(), SecretTokens::newToken()};
        // RETURNING id gives the session whose row matched. No row comes back when the hash is
        // unknown, revoked or past its refresh expiry.
        SqlRows rotated = execute(
            db,
            QStringLiteral("UPDATE sessions SET refresh_hash = ?, refresh_expires_ms = ?, "
                           "access_hash = ?, access_expires_ms = ? "
                           "WHERE refresh_hash = ? AND revoked = 0 AND refresh_expires_ms > ? "
                           "RETURNING id"),
            {hashToken(tokens.refreshToken), nowMs + refreshLifetimeMs_,
             hashToken(tokens.accessToken), nowMs + accessLifetimeMs_, oldHash, nowMs});
        if (rotated.next()) {
            // Filing the old hash is what lets a later presentation of it be recognised by the
            // revoke below.
            retire(db, oldHash, rotated.value(0).toString(), nowMs);
            return tokens;
        }
        // Refused. A token that was live once and has been rotated away is a stolen copy or
        // a stale one: either way the session it belonged to ends.
        execute(db,
                QStringLiteral("UPDATE sessions SET revoked = 1 WHERE id IN "
                               "(SELECT session_id FROM retired_refresh_tokens "
                               "WHERE token_hash = ?)"),
                {oldHash});
        // A hash that was never issued matches no retired row, so it is refused without revoking
        // anything.
        return std::nullopt;
    });
}

void SessionStore::retire(QSqlDatabase& db, const QString& tokenHash, const QString& sessionId,
                          qint64 nowMs) const {
    // A token retired longer ago than a refresh token lives would be refused as expired
    // anyway; its row has done its work.
    execute(db,
            QStringLiteral("DELETE FROM retired_refresh_tokens WHERE session_id = ? AND "
                           "retired_ms <= ?"),
            {sessionId, nowMs - refreshLifetimeMs_});
    // Pruning covers only this session's rows and runs on each of its rotations. With the 60-day
    // default, a hash retired 61 days ago is removed here.
    execute(db,
            QStringLiteral("INSERT INTO retired_refresh_tokens (token_hash, session_id, "
                           "retired_ms) VALUES (?, ?, ?)"),
            {tokenHash, sessionId, nowMs});
}

void SessionStore::revoke(const QString& refreshToken) const {
    const QString hash = hashToken(refreshToken);
    database_.transaction([&](QSqlDatabase& db) {
        // Matches the current refresh hash and the retired ones alike, so signing out with a token
        // already rotated away still ends its session.
        execute(db,
                QStringLiteral("UPDATE sessions SET revoked = 1 WHERE refresh_hash = ? OR id IN "
                               "(SELECT session_id FROM retired_refresh_tokens "
                               "WHERE token_hash = ?)"),
                {hash, hash});
    });
}

// Runs inside the caller's transaction. Rows are flagged, not deleted, so their retired hashes can
// still be matched later.
void SessionStore::revokeAll(QSqlDatabase& db, const QString& userId) {
    execute(db, QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ?"), {userId});
}

std::optional<SessionIdentity> SessionStore::authenticate(const QString& accessToken,
                                                          qint64 nowMs) const {
    QSqlDatabase db = database_.connection();
    // Runs outside any transaction. Both expiries are checked, so an access token never outlives
    // its session's refresh expiry.
    SqlRows query = execute(db,
                            QStringLiteral("SELECT user_id, id FROM sessions WHERE "
                                           "access_hash = ? AND revoked = 0 AND "
                                           "access_expires_ms > ? AND refresh_expires_ms > ?"),
                            {hashToken(accessToken), nowMs, nowMs});
    if (!query.next()) return std::nullopt;
    return SessionIdentity{query.value(0).toString(), query.value(1).toString()};
}

}  // namespace kestrova::server
