#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "auth/AccountsSettings.h"
#include "core/api/AuthBodies.h"

namespace kestrova::server {

class Database;

// Who a valid access token belongs to.
struct SessionIdentity {
    QString userId;
    QString sessionId;
    bool verified = false;  // whether the user's address has been proved
};

// The sessions table: one row per sign-in, its tokens stored only as SHA-256 hashes. Every
// decision that two service processes could race on (rotation, revocation) is one conditional
// statement whose changed-row count settles it.
//
// A rotation keeps the pair it handed out, sealed with AES-256-GCM under a key derived from the
// refresh token it replaced (which is stored only as its hash), beside that token's hash: for the
// grace period the same token answers the same pair again, to a retry whose answer was lost and
// to refreshes that raced, in whichever process of the deployment they arrive. Only the holder
// of the old token can open it; after the grace period it is dropped.
class SessionStore {
public:
    SessionStore(Database& database, const AccountsSettings& settings);

    // A new session for the user, inside the caller's transaction.
    TokenResponse open(QSqlDatabase& db, const QString& userId, qint64 nowMs) const;

    // Exchanges a live refresh token for a new pair, and the new one lives the full refresh
    // lifetime again (a session used now and then never ends on its own). The old token answers
    // the same pair again within the grace period; later it revokes its whole session. Nothing
    // when the token is refused.
    std::optional<TokenResponse> rotate(const QString& refreshToken, qint64 nowMs) const;

    // Ends the session of a refresh token, current or rotated away; unknown tokens are ignored.
    void revoke(const QString& refreshToken) const;

    // Ends every session of the user but `keepSessionId`.
    static void revokeAll(QSqlDatabase& db, const QString& userId);

    std::optional<SessionIdentity> authenticate(const QString& accessToken, qint64 nowMs) const;

private:
    void retire(QSqlDatabase& db, const QString& refreshToken, const QString& sessionId,
                const TokenResponse& successor, qint64 nowMs) const;
    // The pair a rotation of `refreshToken` handed out, while its grace period lasts.
    std::optional<TokenResponse> successor(QSqlDatabase& db, const QString& refreshToken,
                                           qint64 nowMs) const;

    Database& database_;
    qint64 accessLifetimeMs_;
    qint64 refreshLifetimeMs_;
    qint64 graceMs_;
};

}  // namespace kestrova::server
