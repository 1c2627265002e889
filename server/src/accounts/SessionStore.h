#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "accounts/AccountsSettings.h"
#include "api/AuthBodies.h"

namespace kestrova::server {

class Database;

// Who a valid access token belongs to.
struct SessionIdentity {
    QString userId;
    QString sessionId;
};

// The sessions table: one row per sign-in, its tokens stored only as SHA-256 hashes. Every
// decision that two service processes could race on (rotation, revocation) is one conditional
// statement whose changed-row count settles it.
class SessionStore {
public:
    SessionStore(Database& database, const AccountsSettings& settings);

    // A new session for the user, inside the caller's transaction.
    TokenResponse open(QSqlDatabase& db, const QString& userId, qint64 nowMs) const;

    // Exchanges a live refresh token for a new pair; the old one is dead at once, and the new
    // one lives the full refresh lifetime again (a session used now and then never ends on its
    // own). A token rotated away before revokes its whole session. Nothing when the token is
    // refused.
    std::optional<TokenResponse> rotate(const QString& refreshToken, qint64 nowMs) const;

    // Ends the session of a refresh token, current or rotated away; unknown tokens are ignored.
    void revoke(const QString& refreshToken) const;

    // Ends every session of the user but `keepSessionId`.
    static void revokeAll(QSqlDatabase& db, const QString& userId);

    std::optional<SessionIdentity> authenticate(const QString& accessToken, qint64 nowMs) const;

private:
    void retire(QSqlDatabase& db, const QString& tokenHash, const QString& sessionId,
                qint64 nowMs) const;

    Database& database_;
    qint64 accessLifetimeMs_;
    qint64 refreshLifetimeMs_;
};

}  // namespace kestrova::server
