#pragma once

#include <QString>

namespace kestrova::server::SecretTokens {

// A fresh bearer token: 32 bytes from the CSPRNG, base64url without padding (43 characters).
QString newToken();

// The form a token is stored and looked up in: lower-case hex SHA-256. The token itself never
// reaches the database.
QString hashToken(const QString& token);

// A fresh e-mail code: six decimal digits, uniform, from the CSPRNG.
QString newCode();

// A code's stored form: HMAC-SHA256 under the service's code key, in lower-case hex, bound to its
// address and purpose so one hash is no use for another. Keyed, since a million codes are
// quickly tried against an unkeyed hash read from the database.
QString hashCode(const QByteArray& key, const QString& email, const QString& purpose,
                 const QString& code);

// Compares two hashes in time that does not depend on where they differ.
bool sameHash(const QString& left, const QString& right);

// A new row id: a random UUID in lower case without braces.
QString newId();

}  // namespace kestrova::server::SecretTokens
