#include "AccountsSchema.h"

namespace kestrova::server {

QStringList accountsSchema() {
    return {
        // email is stored in lower case: addresses are matched without regard to case.
        // password_hash is NULL for an account signed up by e-mail code.
        QStringLiteral("CREATE TABLE users ("
                       "id TEXT PRIMARY KEY, "
                       "email TEXT NOT NULL UNIQUE, "
                       "password_hash TEXT, "
                       "verified INTEGER NOT NULL DEFAULT 0, "
                       "created_ms BIGINT NOT NULL)"),
        // One row per sign-in. Both tokens are kept only as SHA-256 hashes; the refresh token
        // rotates in place, so the row is the whole family of one sign-in. A revoked row stays
        // until its refresh lifetime ends so that a replayed token still finds it; the user's
        // next sign-in clears the rows past it.
        QStringLiteral("CREATE TABLE sessions ("
                       "id TEXT PRIMARY KEY, "
                       "user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
                       "refresh_hash TEXT NOT NULL UNIQUE, "
                       "refresh_expires_ms BIGINT NOT NULL, "
                       "access_hash TEXT NOT NULL UNIQUE, "
                       "access_expires_ms BIGINT NOT NULL, "
                       "revoked INTEGER NOT NULL DEFAULT 0, "
                       "created_ms BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX sessions_by_user ON sessions (user_id)"),
        // Refresh tokens already rotated away: presenting one again means it leaked, and the
        // session it belonged to is revoked.
        QStringLiteral("CREATE TABLE retired_refresh_tokens ("
                       "token_hash TEXT PRIMARY KEY, "
                       "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
                       "retired_ms BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX retired_by_session ON retired_refresh_tokens (session_id)"),
        // The one live code per address and purpose ('sign-in', 'verify', 'reset'); a new
        // request replaces it. Keyed by address, not by user: a sign-in code is sent before the
        // account exists. Deleting an account deletes its address's codes.
        QStringLiteral("CREATE TABLE email_codes ("
                       "email TEXT NOT NULL, "
                       "purpose TEXT NOT NULL, "
                       "code_hash TEXT NOT NULL, "
                       "expires_ms BIGINT NOT NULL, "
                       "tries_left INTEGER NOT NULL, "
                       "PRIMARY KEY (email, purpose))"),
        QStringLiteral("CREATE INDEX email_codes_by_expiry ON email_codes (expires_ms)"),
        // Sign-in and code-request attempts per bucket (a client address or an account), kept
        // for the sliding window; the bucket is a SHA-256 hash, not the address itself.
        QStringLiteral("CREATE TABLE attempts ("
                       "id TEXT PRIMARY KEY, "
                       "bucket TEXT NOT NULL, "
                       "at_ms BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX attempts_by_bucket ON attempts (bucket)"),
        QStringLiteral("CREATE INDEX attempts_by_time ON attempts (at_ms)"),
    };
}

QStringList refreshSuccessorSchema() {
    // AES-256-GCM (base64) of the access and refresh token a rotation handed out, under a key
    // derived from the retired token itself; NULL once the grace period is over.
    return {QStringLiteral("ALTER TABLE retired_refresh_tokens ADD COLUMN successor TEXT")};
}

}  // namespace kestrova::server
