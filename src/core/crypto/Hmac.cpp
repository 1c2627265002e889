#define OPENSSL_SUPPRESS_DEPRECATED

#include "Hmac.h"

#include "crypto/HmacState.h"
#include "crypto/ShaExtensions.h"

#include <type_traits>

namespace kestrova::crypto {
namespace {

const unsigned char* bytes(const QByteArray& array) {
    return reinterpret_cast<const unsigned char*>(array.constData());
}

template <class Hash>
QByteArray hmacWith(const QByteArray& key, const QByteArray& message) {
    const detail::HmacState<Hash> state(bytes(key), static_cast<std::size_t>(key.size()));
    QByteArray mac(static_cast<qsizetype>(Hash::digestLength), Qt::Uninitialized);
    state.mac(bytes(message), static_cast<std::size_t>(message.size()),
              reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

// The SHA extension version of the one-block MAC, for a key of at most one block given either
// way the extension entry points take it (pointer and length, or a PaddedKey). Returns false
// where there is none (SHA-512, or a CPU without the extensions).
template <class Hash, class... Key>
bool macWithExtensions(const unsigned char* message, std::size_t messageLength,
                       unsigned char* mac, const Key&... key) {
    if constexpr (std::is_same_v<Hash, detail::Sha512>) {
        return false;
    } else {
        if (!detail::shaExtensionsEnabled()) return false;
        if constexpr (std::is_same_v<Hash, detail::Sha1>) {
            detail::hmacSha1ShortWithExtensions(key..., message, messageLength, mac);
        } else {
            detail::hmacSha256ShortWithExtensions(key..., message, messageLength, mac);
        }
        return true;
    }
}

template <class Hash>
void shortMessageWith(const unsigned char* key, std::size_t keyLength,
                      const unsigned char* message, std::size_t messageLength,
                      unsigned char* mac) {
    const bool oneBlock = messageLength <= Hash::blockLength - 1 - Hash::lengthFieldLength;
    if (oneBlock && keyLength <= Hash::blockLength &&
        macWithExtensions<Hash>(message, messageLength, mac, key, keyLength)) {
        return;
    }
    if (oneBlock) {
        detail::oneShotShortMac<Hash>(key, keyLength, message, messageLength, mac);
    } else {
        const detail::HmacState<Hash> state(key, keyLength);
        state.mac(message, messageLength, mac);
    }
}

template <class Hash>
void paddedKeyWith(const PaddedKey& key, const unsigned char* message, std::size_t messageLength,
                   unsigned char* mac) {
    static_assert(PaddedKey::capacity >= Hash::blockLength);
    const bool oneBlock = messageLength <= Hash::blockLength - 1 - Hash::lengthFieldLength;
    if (!oneBlock || key.length > Hash::blockLength) {
        shortMessageWith<Hash>(key.bytes, key.length, message, messageLength, mac);
        return;
    }
    if (macWithExtensions<Hash>(message, messageLength, mac, key)) return;
    detail::shortMacFromKeyBlock<Hash>(key.bytes, message, messageLength, mac);
}

}  // namespace

int digestLength(HashFunction function) {
    switch (function) {
    case HashFunction::SHA1:
        return static_cast<int>(detail::Sha1::digestLength);
    case HashFunction::SHA256:
        return static_cast<int>(detail::Sha256::digestLength);
    case HashFunction::SHA512:
        return static_cast<int>(detail::Sha512::digestLength);
    }
    return 0;
}

std::size_t maximumShortMessageLength(HashFunction function) {
    switch (function) {
    case HashFunction::SHA1:
        return detail::Sha1::blockLength - 1 - detail::Sha1::lengthFieldLength;
    case HashFunction::SHA256:
        return detail::Sha256::blockLength - 1 - detail::Sha256::lengthFieldLength;
    case HashFunction::SHA512:
        return detail::Sha512::blockLength - 1 - detail::Sha512::lengthFieldLength;
    }
    return 0;
}

QByteArray hmac(HashFunction function, const QByteArray& key, const QByteArray& message) {
    switch (function) {
    case HashFunction::SHA1:
        return hmacWith<detail::Sha1>(key, message);
    case HashFunction::SHA256:
        return hmacWith<detail::Sha256>(key, message);
    case HashFunction::SHA512:
        return hmacWith<detail::Sha512>(key, message);
    }
    return {};
}

// A longer message than the one-block form allows still gets a correct MAC, through the general
// path; neither path allocates.
void hmacShortMessage(HashFunction function, const unsigned char* key, std::size_t keyLength,
                      const unsigned char* message, std::size_t messageLength, unsigned char* mac) {
    switch (function) {
    case HashFunction::SHA1:
        shortMessageWith<detail::Sha1>(key, keyLength, message, messageLength, mac);
        return;
    case HashFunction::SHA256:
        shortMessageWith<detail::Sha256>(key, keyLength, message, messageLength, mac);
        return;
    case HashFunction::SHA512:
        shortMessageWith<detail::Sha512>(key, keyLength, message, messageLength, mac);
        return;
    }
}

// A padded key of at most one block is already the key block: it goes to the SHA extensions
// straight from its aligned pieces, or to the block functions without a copy.
void hmacShortMessage(HashFunction function, const PaddedKey& key, const unsigned char* message,
                      std::size_t messageLength, unsigned char* mac) {
    switch (function) {
    case HashFunction::SHA1:
        paddedKeyWith<detail::Sha1>(key, message, messageLength, mac);
        return;
    case HashFunction::SHA256:
        paddedKeyWith<detail::Sha256>(key, message, messageLength, mac);
        return;
    case HashFunction::SHA512:
        paddedKeyWith<detail::Sha512>(key, message, messageLength, mac);
        return;
    }
}

}  // namespace kestrova::crypto
