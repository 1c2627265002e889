/*
 * Puts the HashFunction choice in front of the SHA-1, SHA-256 and SHA-512 HMAC templates from
 * HmacState.h. hmac always builds an HmacState and continues its pre-computed states. The
 * short-message entry points take the four-compression one-block path when the message fits and
 * fall back to an HmacState otherwise, so both give an HMAC of the same inputs. Each switch ends
 * in a fallback (0, an empty array or no write) that only a value outside the enum reaches.
 */
#include "Hmac.h"

#include "core/crypto/HmacState.h"

namespace kestrova::crypto {
namespace {

const unsigned char* bytes(const QByteArray& array) {
    return reinterpret_cast<const unsigned char*>(array.constData());
}

template <class Hash>
QByteArray hmacWith(const QByteArray& key, const QByteArray& message) {
    // A key longer than a block is hashed first by HmacState; the MAC's length is the digest's, 32
    // bytes for SHA-256.
    const detail::HmacState<Hash> state(bytes(key), static_cast<std::size_t>(key.size()));
    QByteArray mac(static_cast<qsizetype>(Hash::digestLength), Qt::Uninitialized);
    state.mac(bytes(message), static_cast<std::size_t>(message.size()),
              reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

template <class Hash>
void shortMessageWith(const unsigned char* key, std::size_t keyLength, const unsigned char* message,
                      std::size_t messageLength, unsigned char* mac) {
    // For SHA-1 the limit is 64 - 1 - 8 = 55: a 55-byte message, the 0x80 marker and the 8-byte
    // length fill one block, and 56 bytes take the general path.
    if (messageLength <= detail::oneBlockMessageLength<Hash>) {
        detail::oneShotShortMac<Hash>(key, keyLength, message, messageLength, mac);
    } else {
        const detail::HmacState<Hash> state(key, keyLength);
        state.mac(message, messageLength, mac);
    }
}

// A zero-padded key block is itself a valid HMAC key with the same MAC, which serves a longer
// message through the general path.
template <class Hash>
void keyBlockWith(unsigned char* keyBlock, const unsigned char* message, std::size_t messageLength,
                  unsigned char* mac) {
    // In the one-block path the key block is XORed and overwritten in place. In the general path
    // HmacState copies it, so it still holds the key afterwards. Either way the caller wipes it.
    if (messageLength <= detail::oneBlockMessageLength<Hash>) {
        detail::macWithKeyBlock<Hash>(keyBlock, message, messageLength, mac);
    } else {
        // The block is the zero-padded key at exactly blockLength bytes, so HmacState copies it
        // rather than hashing it, which gives the same MAC as the unpadded key.
        const detail::HmacState<Hash> state(keyBlock, Hash::blockLength);
        state.mac(message, messageLength, mac);
    }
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

// SHA-512's 128-byte block and 16-byte length field give 128 - 1 - 16 = 111.
std::size_t maximumShortMessageLength(HashFunction function) {
    switch (function) {
        case HashFunction::SHA1:
            return detail::oneBlockMessageLength<detail::Sha1>;
        case HashFunction::SHA256:
            return detail::oneBlockMessageLength<detail::Sha256>;
        case HashFunction::SHA512:
            return detail::oneBlockMessageLength<detail::Sha512>;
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

std::size_t blockLength(HashFunction function) {
    switch (function) {
        case HashFunction::SHA1:
            return detail::Sha1::blockLength;
        case HashFunction::SHA256:
            return detail::Sha256::blockLength;
        case HashFunction::SHA512:
            return detail::Sha512::blockLength;
    }
    return 0;
}

void hmacShortMessageWithKeyBlock(HashFunction function, unsigned char* keyBlock,
                                  const unsigned char* message, std::size_t messageLength,
                                  unsigned char* mac) {
    switch (function) {
        case HashFunction::SHA1:
            keyBlockWith<detail::Sha1>(keyBlock, message, messageLength, mac);
            return;
        case HashFunction::SHA256:
            keyBlockWith<detail::Sha256>(keyBlock, message, messageLength, mac);
            return;
        case HashFunction::SHA512:
            keyBlockWith<detail::Sha512>(keyBlock, message, messageLength, mac);
            return;
    }
}

}  // namespace kestrova::crypto
