#pragma once

#include <QByteArray>

namespace kestrova::crypto {

// PBKDF2 (RFC 8018) with HMAC-SHA256: the system's own loop over the SHA-256 block function,
// with the HMAC inner and outer states computed once. Throws CryptoError for iterations < 1 or
// keyLength < 1.
QByteArray pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                            int keyLength);

}  // namespace kestrova::crypto
