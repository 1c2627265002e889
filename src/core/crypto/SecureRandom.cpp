/*
 * Returns count bytes from OpenSSL's RAND_bytes, throwing CryptoError on a negative count or a
 * generator failure.
 */
#include "SecureRandom.h"

#include "core/crypto/CryptoError.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace kestrova::crypto {

QByteArray secureRandomBytes(int count) {
    if (count < 0) {
        throw CryptoError(CryptoError::Code::operationFailed);
    }
    // A count of zero returns an empty array without calling the generator.
    if (count == 0) {
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw CryptoError(CryptoError::Code::operationFailed);
    }
    return bytes;
}

}  // namespace kestrova::crypto
