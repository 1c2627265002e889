#pragma once

#include <QByteArray>

namespace kestrova::crypto {

// Cryptographically secure random bytes (OpenSSL RAND_bytes). Throws CryptoError.
QByteArray secureRandomBytes(int count);

}  // namespace kestrova::crypto
