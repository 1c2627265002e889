#pragma once

#include <QByteArray>
#include <QString>

#include "core/otp/VaultPayload.h"

namespace kestrova::server {

// Seals an item's payload for storage and opens it again: AES-256-GCM under the service's
// sealing key, a fresh random nonce per seal, the item's id as associated data, so a sealed
// payload copied onto another item (or another user's) does not open. The sealed form is the
// base64 text that is stored and sent as "encryptedPayload".
class PayloadSealer {
public:
    // `key` must be 32 bytes; anything else throws crypto::CryptoError (invalidKey) here, at
    // start-up, rather than on the first request.
    explicit PayloadSealer(QByteArray key);
    ~PayloadSealer();
    PayloadSealer(const PayloadSealer&) = delete;
    PayloadSealer& operator=(const PayloadSealer&) = delete;

    // `itemId` in its stored form (lower-case UUID text).
    QString seal(const QString& itemId, const VaultPayload& payload) const;
    // Throws crypto::CryptoError when the text was not sealed under this key for this item, and
    // DecodingError when it is not base64 or not a payload.
    VaultPayload open(const QString& itemId, const QString& sealed) const;

private:
    QByteArray key_;
};

}  // namespace kestrova::server
