/*
 * Keeps sessions as rows keyed by hashes of their tokens and handles sign-in, refresh rotation,
 * revocation and access checks. open runs in the caller's transaction, while rotate and revoke
 * open their own through database_. A rotation either updates the live row and retires the old
 * refresh token together with its sealed successor pair. Or, when the update matches nothing, it
 * looks for that successor within the grace period, and failing that revokes any session the token
 * was retired from. All times are milliseconds taken from the caller's nowMs.
 */
#include "SessionStore.h"

#include "auth/SecretTokens.h"
#include "core/crypto/AesGcm.h"
#include "core/crypto/CryptoError.h"
#include "core/crypto/Hmac.h"
#include "core/crypto/ScopedWipe.h"
#include "storage/Database.h"

namespace kestrova::server {

using SecretTokens::hashToken;

namespace {

// The key that seals a rotation's pair: derived from the refresh token the pair replaced, which
// the database never holds, so the sealed pair is of no use to anyone reading the database.
QByteArray successorKey(const QString& refreshToken) {
    // The token bytes are the HMAC key and a fixed label is the message; the copy is wiped when
    // the function returns.
    QByteArray token = refreshToken.toUtf8();
    const crypto::ScopedWipe wipe(token);
    return crypto::hmac(crypto::HashFunction::SHA256, token,
                        QByteArrayLiteral("kestrova-sync refresh successor"));
}

QString sealPair(const QString& refreshToken, const QString& tokenHash, const TokenResponse& pair) {
    QByteArray key = successorKey(refreshToken);
    const crypto::ScopedWipe wipeKey(key);
    // Joins both tokens with a newline. Base64url tokens never contain one, so openPair can split
    // them apart again.
    QByteArray plaintext = (pair.accessToken + QLatin1Char('\n') + pair.refreshToken).toUtf8();
    const crypto::ScopedWipe wipePlaintext(plaintext);
    // The token hash is the associated data, so a sealed pair opens only for the row of the token
    // it was made for.
    return QString::fromLatin1(
        crypto::AesGcm::seal(key, plaintext, tokenHash.toLatin1()).toBase64());
}

std::optional<TokenResponse> openPair(const QString& refreshToken, const QString& tokenHash,
                                      const QString& sealed) {
    QByteArray key = successorKey(refreshToken);
    const crypto::ScopedWipe wipeKey(key);
    try {
        QByteArray plaintext = crypto::AesGcm::open(key, QByteArray::fromBase64(sealed.toLatin1()),
                                                    tokenHash.toLatin1());
        const crypto::ScopedWipe wipePlaintext(plaintext);
        const QList<QByteArray> parts = plaintext.split('\n');
        if (parts.size() != 2) return std::nullopt;
        return TokenResponse{QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1))};
    } catch (const crypto::CryptoError&) {
        return std::nullopt;
    }
}

}  // namespace

// Settings come in seconds: 900 seconds become 900000 ms. A grace of 0 means no successor pair is
// kept.
SessionStore::SessionStore(Database& database, const AccountsSettings& settings)
    : database_(database),
      accessLifetimeMs_(settings.accessTokenLifetimeSeconds * 1000),
      refreshLifetimeMs_(settings.refreshTokenLifetimeSeconds * 1000),
      graceMs_(settings.refreshGraceSeconds * 1000) {}

TokenResponse SessionStore::open(QSqlDatabase& db, const QString& userId, qint64 nowMs) const {
    // Rows past their refresh lifetime are of no use, not even for spotting a replay.
    execute(db,
            QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND refresh_expires_ms <= ?"),
            {userId, nowMs});
    // The tokens leave in plain only here; the row holds only their hashes.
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
        // The new pair is made first so that one conditional statement swaps it in. If no row
        // matches, the pair is simply dropped.
        TokenResponse tokens{SecretTokens::newToken(), SecretTokens::newToken()};
        SqlRows rotated = execute(
            db,
            QStringLiteral("UPDATE sessions SET refresh_hash = ?, refresh_expires_ms = ?, "
                           "access_hash = ?, access_expires_ms = ? "
                           "WHERE refresh_hash = ? AND revoked = 0 AND refresh_expires_ms > ? "
                           "RETURNING id"),
            {hashToken(tokens.refreshToken), nowMs + refreshLifetimeMs_,
             hashToken(tokens.accessToken), nowMs + accessLifetimeMs_, oldHash, nowMs});
        // RETURNING id yields a row only when the old token was current, unrevoked and unexpired,
        // so of two racing rotations only one wins.
        if (rotated.next()) {
            const QString sessionId = rotated.value(0).toString();
            retire(db, refreshToken, sessionId, tokens, nowMs);
            return tokens;
        }
        // Rotated away a moment ago: the same answer again.
        if (auto pair = successor(db, refreshToken, nowMs)) return pair;
        // Refused. A token that was live once and has been rotated away longer ago is a stolen
        // copy or a stale one: either way the session it belonged to ends.
        execute(db,
                QStringLiteral("UPDATE sessions SET revoked = 1 WHERE id IN "
                               "(SELECT session_id FROM retired_refresh_tokens "
                               "WHERE token_hash = ?)"),
                {oldHash});
        // An unknown token matches no retired row, so it revokes nothing.
        return std::nullopt;
    });
}

void SessionStore::retire(QSqlDatabase& db, const QString& refreshToken, const QString& sessionId,
                          const TokenResponse& successor, qint64 nowMs) const {
    // A token retired longer ago than a refresh token lives would be refused as expired
    // anyway; its row has done its work. Pairs past their grace period are not kept either.
    execute(db,
            QStringLiteral("DELETE FROM retired_refresh_tokens WHERE session_id = ? AND "
                           "retired_ms <= ?"),
            {sessionId, nowMs - refreshLifetimeMs_});
    // Example: with a 30 s grace at nowMs 100000, pairs retired before 70000 lose their successor.
    // successor() uses the same bound and accepts only retired_ms of 70000 or later.
    execute(db,
            QStringLiteral("UPDATE retired_refresh_tokens SET successor = NULL WHERE "
                           "session_id = ? AND retired_ms < ? AND successor IS NOT NULL"),
            {sessionId, nowMs - graceMs_});
    const QString tokenHash = hashToken(refreshToken);
    // With no grace period nothing is sealed and the row keeps NULL, which successor() never
    // matches.
    const QVariant sealed = graceMs_ > 0 ? QVariant(sealPair(refreshToken, tokenHash, successor))
                                         : QVariant(QMetaType::fromType<QString>());
    // This row ties the old token's hash to its session; rotate and revoke use it to end that
    // session if the token shows up again.
    execute(db,
            QStringLiteral("INSERT INTO retired_refresh_tokens (token_hash, session_id, "
                           "retired_ms, successor) VALUES (?, ?, ?, ?)"),
            {tokenHash, sessionId, nowMs, sealed});
}

std::optional<TokenResponse> SessionStore::successor(QSqlDatabase& db, const QString& refreshToken,
                                                     qint64 nowMs) const {
    const QString tokenHash = hashToken(refreshToken);
    // The session must still be unrevoked and within its refresh lifetime, so a revoked session
    // never hands out its last pair.
    SqlRows retired = execute(
        db,
        QStringLiteral("SELECT r.successor FROM retired_refresh_tokens r JOIN sessions s ON "
                       "s.id = r.session_id WHERE r.token_hash = ? AND r.retired_ms >= ? AND "
                       "r.successor IS NOT NULL AND s.revoked = 0 AND s.refresh_expires_ms > ?"),
        {tokenHash, nowMs - graceMs_, nowMs});
    if (!retired.next()) return std::nullopt;
    // The pair opens only with the presented token itself, because the key is derived from it.
    return openPair(refreshToken, tokenHash, retired.value(0).toString());
}

void SessionStore::revoke(const QString& refreshToken) const {
    const QString hash = hashToken(refreshToken);
    database_.transaction([&](QSqlDatabase& db) {
        // One statement covers both a current refresh token and one already rotated away. A hash
        // that matches neither changes no row.
        execute(db,
                QStringLiteral("UPDATE sessions SET revoked = 1 WHERE refresh_hash = ? OR id IN "
                               "(SELECT session_id FROM retired_refresh_tokens "
                               "WHERE token_hash = ?)"),
                {hash, hash});
    });
}

void SessionStore::revokeAll(QSqlDatabase& db, const QString& userId) {
    // Marks every session row of the user as revoked, the caller's included, inside the caller's
    // transaction.
    execute(db, QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ?"), {userId});
}

std::optional<SessionIdentity> SessionStore::authenticate(const QString& accessToken,
                                                          qint64 nowMs) const {
    QSqlDatabase db = database_.connection();
    // Requires an unexpired access token on a session that is unrevoked and still within its
    // refresh lifetime.
    SqlRows query = execute(db,
                            QStringLiteral("SELECT s.user_id, s.id, u.verified FROM sessions s "
                                           "JOIN users u ON u.id = s.user_id WHERE "
                                           "s.access_hash = ? AND s.revoked = 0 AND "
                                           "s.access_expires_ms > ? AND s.refresh_expires_ms > ?"),
                            {hashToken(accessToken), nowMs, nowMs});
    if (!query.next()) return std::nullopt;
    // verified comes from the user's row, so it reflects the account at the time of this request.
    return SessionIdentity{query.value(0).toString(), query.value(1).toString(),
                           query.value(2).toInt() != 0};
}

}  // namespace kestrova::server
