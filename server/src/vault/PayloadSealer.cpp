/*
 * Holds the sealing key for the object's lifetime and wipes it on destruction. seal encodes a
 * payload to JSON, encrypts it with the item id as associated data and base64s it; open reverses
 * those steps. Both wipe the plaintext buffer on the way out.
 */
#include "PayloadSealer.h"

#include "core/crypto/AesGcm.h"
#include "core/crypto/CryptoError.h"
#include "core/crypto/ScopedWipe.h"
#include "core/json/DecodingError.h"
#include "core/otp/VaultPayloadJson.h"

namespace kestrova::server {

PayloadSealer::PayloadSealer(QByteArray key) : key_(std::move(key)) {
    if (key_.size() != crypto::AesGcm::keyLength) {
        // A destructor does not run when its constructor throws, so the wrong-length key is wiped
        // here before key_ is destroyed.
        const crypto::ScopedWipe wipe(key_);
        throw crypto::CryptoError(crypto::CryptoError::Code::invalidKey);
    }
}

PayloadSealer::~PayloadSealer() {
    const crypto::ScopedWipe wipe(key_);
}

QString PayloadSealer::seal(const QString& itemId, const VaultPayload& payload) const {
    QByteArray plaintext = json::encode(payload);
    const crypto::ScopedWipe wipe(plaintext);
    const QByteArray sealed = crypto::AesGcm::seal(key_, plaintext, itemId.toUtf8());
    return QString::fromLatin1(sealed.toBase64());
}

VaultPayload PayloadSealer::open(const QString& itemId, const QString& sealed) const {
    auto decoded =
        QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw DecodingError(QStringLiteral("Invalid base64"), QString());
    QByteArray plaintext = crypto::AesGcm::open(key_, *decoded, itemId.toUtf8());
    const crypto::ScopedWipe wipe(plaintext);
    return json::decode<VaultPayload>(plaintext);
}

}  // namespace kestrova::server
