#pragma once

#include <QByteArray>

namespace kestrova {

// Cryptographically secure random bytes (OpenSSL RAND_bytes). Throws CryptoError.
QByteArray secureRandomBytes(int count);

// Overwrites the bytes of `bytes` in a way the compiler cannot drop, then empties it.
void secureErase(QByteArray& bytes);

}  // namespace kestrova
