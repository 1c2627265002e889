#include "SecureRandom.h"

#include "crypto/CryptoError.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace kestrova {

QByteArray secureRandomBytes(int count) {
    if (count < 0) {
        throw CryptoError(CryptoError::Code::operationFailed);
    }
    if (count == 0) {
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw CryptoError(CryptoError::Code::operationFailed);
    }
    return bytes;
}

void secureErase(QByteArray& bytes) {
    // Only a buffer this array owns alone is overwritten: data() on a shared (or raw) array would
    // detach and wipe a fresh copy, and wiping the shared buffer would change the other holders.
    if (bytes.isDetached() && !bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

}  // namespace kestrova
